#pragma once

#include "folder_lock.hpp"
#include "form_controls.hpp"
#include "spreadsheet.hpp"

#include <memory>
#include <optional>

namespace pavresp {

// The plot list's entry that has a workbook: "Max. Stress vs. Slab Thickness".
inline constexpr int kWorkbookPlot = 7;

// With the folder's lock held: writes the typical case to query.info and
// fills the six lists with it. When query.info cannot be written the lists
// stay as they were and the message for the user is returned.
std::optional<QString> choose_typical_values(FormControls& controls, FolderLock& lock);

// Sets the x- and y-distance for the gear location at this position of its
// list; any other position does nothing.
void choose_gear_position(FormControls& controls, int position);

// Opens Sample.xls in a new spreadsheet application for the workbook plot;
// nothing for the other plots or on failure (after its message).
std::unique_ptr<SpreadsheetApplication> open_plot_workbook(FormControls& controls,
                                                           const FrontEndSetup& setup,
                                                           int position);

}  // namespace pavresp
