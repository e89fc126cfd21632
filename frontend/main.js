// The page's start: the core set-up, the frame, then every page and dialog. The first `dashboard`
// request leaves as soon as this module runs, and the page is drawn once when its reply is in.

import { installActions, onActionError } from './core/actions.js';
import { installDialogKeys, showError } from './core/dialogs.js';
import { PREFS_KEY, loadPrefs, savePrefs } from './core/prefs.js';
import { invoke, pageTrace, publishDesktop, setReviewOpener, useSelectedAccount } from './core/transport.js';
import { DEFAULT_WIDGETS, WIDGET_IDS } from './pages/dashboard/catalog.js';
import { applyFont, applyScale, applyTheme, normalizeAppearancePrefs, themePresets } from './frame/themes.js';
import { installPopoverPlacement } from './frame/popovers.js';
import { startFrame } from './frame/frame.js';
// pages and dialogs
import './pages/dashboard/page.js';
import './pages/dashboard/customize.js';
import { prepareDashboardPrefs } from './pages/dashboard/layouts.js';
import './dialogs/appearance.js';
import './pages/trades/page.js';
import './dialogs/trade-detail.js';
import { openPnlReview } from './dialogs/pnl-check.js';
import './dialogs/import/importer.js';
import './dialogs/import/mapping.js';
import './dialogs/import/review.js';
import './dialogs/import/manual.js';
import './dialogs/account-setup.js';
import './dialogs/accounts/accounts.js';
import './dialogs/accounts/settings.js';
import './dialogs/accounts/rules-editor.js';
import './widgets/pnl-cards.js';
import './widgets/recent.js';
import './widgets/drawdown.js';
import './widgets/insight.js';
import './widgets/calendar.js';
import './dialogs/day-overview.js';

// The account commands are sent for the account the device has stored.
useSelectedAccount(() => {
  try {
    const stored = JSON.parse(String(localStorage.getItem(PREFS_KEY)));
    return stored && stored.account ? stored.account : 'all';
  } catch (_) {
    return 'all';
  }
});
// The reply's summary: the first frame draws from it, and the rows follow (frame.js).
const firstReply = invoke('dashboard', { part: 'summary' });

setReviewOpener(openPnlReview);
publishDesktop();
installActions();
onActionError(showError);
installDialogKeys();
installPopoverPlacement();

const fresh = loadPrefs({ widgetIds: WIDGET_IDS, defaultWidgets: DEFAULT_WIDGETS, presetKeys: Object.keys(themePresets) }, showError);
normalizeAppearancePrefs();
prepareDashboardPrefs(fresh);
applyFont();
applyScale();
applyTheme();
pageTrace(fresh ? 'preferences fresh' : 'preferences stored');
// The migrated preferences are stored at once, so every later reader finds them in their new shape.
savePrefs();
export const freshPrefs = fresh;

startFrame(firstReply);
