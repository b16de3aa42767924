#pragma once

#include "form_controls.hpp"
#include "spreadsheet.hpp"

#include <memory>

namespace pavresp {

// The plot list's entry that has a workbook: "Max. Stress vs. Slab Thickness".
inline constexpr int kWorkbookPlot = 7;

// Fills the six lists with the typical case and writes it to query.info.
// When query.info cannot be written the lists stay as they were.
void choose_typical_values(FormControls& controls, const FrontEndSetup& setup);

// Sets the x- and y-distance for the gear location at this position of its
// list; any other position does nothing.
void choose_gear_position(FormControls& controls, int position);

// Opens Sample.xls in a new spreadsheet application for the workbook plot;
// nothing for the other plots or on failure (after its message).
std::unique_ptr<SpreadsheetApplication> open_plot_workbook(FormControls& controls, const FrontEndSetup& setup,
                                                           int position);

}  // namespace pavresp
