#pragma once

#include "conversions.hpp"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace pavresp {

// The network description is a few hundred bytes; the engine reads no more
// of runs.info than it needs either.
inline constexpr qint64 kDescriptionReadLimit = 64 * 1024;

// Where the counts of a run description are not the network's kInputCount
// and kOutputCount, or are written in a form this reader does not take,
// the sentence that says so: the engine would read the query's six
// numbers as vectors of another length, or leave results.out unwritten,
// and end as if all went well. Nothing where they match, where the
// description ends first or where a count is one the engine stops on
// (beyond its capacities, or negative): the engine reports its own fault.
// `cut`: the description goes on beyond these bytes, as the engine reads it.
std::optional<QString> foreign_network(const QByteArray& run_description, bool cut = false);

// The smallest and largest value of one input the network was trained on,
// in the input's own units (inches for the gear distances).
struct InputBounds {
  double min;
  double max;
};

// Per input in the engine's order, as many as the network has.
using TrainedRange = std::vector<InputBounds>;

// The input ranges of a run description (runs.info), read by the engine's
// record structure; the reason when its text is not one this reader knows.
std::variant<TrainedRange, QString> read_trained_range(const QByteArray& run_description);

// The thinnest slab, in., that the front end takes for a real one.
inline constexpr double kThinnestSlab = 1;

// What the user must be told about values computed from these inputs:
// empty while every input lies inside the range, else each input outside
// with its value and range and that the values are extrapolated; inputs no
// pavement can have (an LTE outside 0 to 100 %, k not above 0, a slab
// thinner than kThinnestSlab) are named first, as values the numbers shown
// mean nothing for. Values are written to four significant digits.
QString extrapolation_warning(const InputVector& inputs, const TrainedRange& range,
                              const QLocale& locale);

// The output that is the deflection, and how many of the engine's 0.001
// steps a finer run gives per inch.
inline constexpr int kDeflectionOutput = 2;
inline constexpr double kThousandthsPerInch = 1000;

// The run description with the deflection's output range in thousandths of
// an inch, so that its records step by a millionth of an inch instead of a
// thousandth; every other byte as it was. The reason when the range is not
// on a record of its own in a form this reader knows.
std::variant<QByteArray, QString> with_deflection_in_thousandths(const QByteArray& run_description);

// The same when the range itself could not be read.
QString unknown_range_warning(const InputVector& inputs, const QString& reason,
                              const QLocale& locale);

// That the values shown are not for the inputs on screen: the inputs they
// were computed for, and, after a failed run, that the last run failed.
QString outdated_note(const InputVector& inputs, bool run_failed, const QLocale& locale);

}  // namespace pavresp
