// The page's start: the core set-up, the frame, then every page and dialog. The first `dashboard`
// request leaves as soon as this module runs, and the page is drawn once when its reply is in.

import { installActions, onActionError } from './core/actions.js';
import { watchCutTexts } from './core/cut-titles.js';
import { installDialogKeys, showError } from './core/dialogs.js';
import { installFocusKeeper } from './core/focus.js';
import { PREFS_KEY, loadPrefs, prefs, savePrefs } from './core/prefs.js';
import { pageTrace, publishDesktop, setReviewOpener, useSelectedAccount } from './core/transport.js';
import { DEFAULT_WIDGETS, WIDGET_IDS } from './pages/dashboard/catalog.js';
import { CAL_FIGURES } from './widgets/calendar-grid.js';
import { applyFont, applyScale, applyTheme, normalizeAppearancePrefs, themePresets } from './frame/themes.js';
import { installPopoverPlacement } from './frame/popovers.js';
import { startFirstLoad, startFrame } from './frame/frame.js';
// pages and dialogs
import './pages/dashboard/page.js';
import './pages/dashboard/customize.js';
import './pages/dashboard/resize.js';
import './pages/dashboard/undo.js';
import './pages/dashboard/previews.js';
import './pages/dashboard/widget-settings.js';
import './pages/dashboard/entrance.js';
import { prepareDashboardPrefs } from './pages/dashboard/layouts.js';
import { settleWidgetPrefs } from './widgets/settings-prefs.js';
import './dialogs/appearance.js';
import './pages/trades/page.js';
import './pages/trades/bulk.js';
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
import './widgets/account-rules.js';
import './widgets/key-stats.js';
import './widgets/time-session.js';
import './widgets/symbols-streaks.js';
import './widgets/scores-overview.js';
import './widgets/score-risk-consistency.js';
import './widgets/strategies.js';
import './widgets/insight.js';
import './widgets/calendar.js';
import './dialogs/day-overview.js';
import './pages/strategies/page.js';
import './pages/strategies/builder.js';
import './widgets/mistake-cost.js';
import './pages/mistakes/page.js';
import './dialogs/widget-detail.js';
import './pages/journal/tag-manager.js';
import './pages/journal/session.js';
import './pages/journal/card.js';
import './pages/journal/day.js';
import './pages/journal/entry-points.js';
import './pages/journal/widgets.js';
import './pages/journal/page.js';
import './pages/goals/dialog.js';
import './pages/goals/widgets.js';
import './pages/goals/progress.js';
import './pages/goals/today.js';
import './pages/goals/celebration.js';
import './pages/recaps/editor.js';
import './pages/recaps/notes.js';
import './pages/recaps/flow.js';
import './pages/recaps/journal-hosts.js';
import './pages/workspace/workspace.js';
import './pages/workspace/feedback.js';
import './pages/showcase/share-card.js';
import './pages/showcase/page.js';
import './pages/showcase/card-dialog.js';
import './pages/showcase/share-dialog.js';
import './pages/achievements/page.js';
import './pages/showcase/celebrate.js';
import './pages/achievements/header-badge.js';
import './pages/showcase/detail-panel.js';
import './pages/onboarding/onboarding.js';
import './pages/hints/hints.js';
import './pages/getting-started/page.js';

// The account commands are sent for the account the device has stored.
useSelectedAccount(() => {
  try {
    const stored = JSON.parse(String(localStorage.getItem(PREFS_KEY)));
    return stored && typeof stored.account === 'string' && stored.account ? stored.account : 'all';
  } catch (_) {
    return 'all';
  }
});
const firstLoad = startFirstLoad();

setReviewOpener(openPnlReview);
publishDesktop();
installActions();
onActionError(showError);
installDialogKeys();
installFocusKeeper();
installPopoverPlacement();
watchCutTexts();

const fresh = loadPrefs({ widgetIds: WIDGET_IDS, defaultWidgets: DEFAULT_WIDGETS, presetKeys: Object.keys(themePresets), calendarFigures: Object.keys(CAL_FIGURES) }, showError);
normalizeAppearancePrefs();
prepareDashboardPrefs(fresh);
settleWidgetPrefs(prefs);
applyFont();
applyScale();
applyTheme();
pageTrace(fresh ? 'preferences fresh' : 'preferences stored');
// The migrated preferences are stored at once, so every later reader finds them in their new shape.
savePrefs();
export const freshPrefs = fresh;

startFrame(firstLoad);
