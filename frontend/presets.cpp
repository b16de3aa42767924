/*
 * Puts fixed preset values into the input controls and opens the plot workbook in a spreadsheet
 * application. Typical values are also written as a query through the folder lock, while a gear
 * position changes the controls alone.
 */
#include "presets.hpp"

#include <array>

namespace pavresp {

namespace {

constexpr InputVector kTypicalValues{40, 50, 300, 15, 50, 50};

struct GearPosition {
  const char* x_distance;
  const char* y_distance;
};

// Edge, Center, Corner, in the order of the gear-location list.
constexpr std::array<GearPosition, 3> kGearPositions{{{"0", "115"}, {"85", "115"}, {"0", "0"}}};

}  // namespace

// The query is written first: if that fails, the reason is returned and the inputs stay as they
// were.
std::optional<QString> choose_typical_values(FormControls& controls, FolderLock& lock) {
  if (auto failure = lock.write_query(format_query(kTypicalValues))) return failure;
  for (std::size_t i = 0; i < kInputCount; ++i) {
    controls.set_input_text(i, shortest_decimal(kTypicalValues[i], QStringLiteral(".")));
  }
  return std::nullopt;
}

// Position 1 sets inputs 0 and 1 to 85 and 115; a position outside the list, such as -1, changes
// nothing.
void choose_gear_position(FormControls& controls, int position) {
  if (position < 0 || position >= static_cast<int>(kGearPositions.size())) return;
  const GearPosition& gear = kGearPositions[static_cast<std::size_t>(position)];
  controls.set_input_text(0, QLatin1String(gear.x_distance));
  controls.set_input_text(1, QLatin1String(gear.y_distance));
}

// Null means either another position, without a message, or a failure already shown. On success
// the caller owns the application; after a failed open, returning null destroys the object.
std::unique_ptr<SpreadsheetApplication> open_plot_workbook(FormControls& controls,
                                                           const FrontEndSetup& setup,
                                                           int position) {
  if (position != kWorkbookPlot) return nullptr;
  auto created = SpreadsheetApplication::create(setup.find_office);
  if (const QString* reason = std::get_if<QString>(&created)) {
    controls.show_failure(
        QStringLiteral("The spreadsheet application cannot be created: %1").arg(*reason));
    return nullptr;
  }
  auto application = std::move(std::get<std::unique_ptr<SpreadsheetApplication>>(created));
  application->set_visible(true);
  if (const auto reason = application->workbooks().open(setup.workbook_path())) {
    controls.show_failure(QStringLiteral("The plot workbook cannot be opened: %1").arg(*reason));
    return nullptr;
  }
  return application;
}

}  // namespace pavresp
