/*
 * Hands out statement readers as const references to the StatementParser interface, so calling
 * code can list and use them without knowing a concrete class.
 */
#pragma once
// The ten statement formats, one per file.
#include "quillmark/brokers.h"

namespace quillmark::formats {

const StatementParser& tradovate();
const StatementParser& tradovate_orders();
const StatementParser& metatrader5();
const StatementParser& ninjatrader();
const StatementParser& topstepx();
const StatementParser& rithmic();
const StatementParser& tradingview();
const StatementParser& interactive_brokers();
const StatementParser& ctrader();
const StatementParser& matchtrader();

}  // namespace quillmark::formats
