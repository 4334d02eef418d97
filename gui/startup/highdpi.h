// Scaling for screens above 96 dpi. Qt 5 scales only when asked, and only
// when asked before the application object is made; Qt 6 always scales.
#pragma once

// Call before constructing the QApplication.
void enable_high_dpi_scaling();
