// Chart series and the character plot.
#include "platform/chart/chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene_object.h"
#include "platform/ui/text.h"

namespace tilehaven {
namespace {

constexpr const char* kLineSymbols = "*o+x";

// Rows from the top: the row of a value between `low` and `high`.
int RowOf(double value, double low, double high, int rows) {
  // When all values are equal there is no range to divide by, so they go on the middle row.
  if (high <= low) return rows / 2;
  // With 10 to 20 over 8 rows, 20 is row 0, 10 is row 7, and 15 gives 3.5, rounded to 4, so row 3.
  return rows - 1 - static_cast<int>(std::lround((value - low) / (high - low) * (rows - 1)));
}

}  // namespace

void Serie::AddYData(double value, std::string name) { data.push_back({std::move(name), {value}}); }

void Serie::AddCandlestickData(double open, double close, double lowest, double highest, std::string name) {
  data.push_back({std::move(name), {open, close, lowest, highest}});
}

std::shared_ptr<Serie> BaseChart::AddSerie(SerieType type, const std::optional<std::string>& serieName, bool show, bool addToHead) {
  auto serie = std::make_shared<Serie>();
  serie->type = type;
  // Uses the count before the insertion, so the first is "serie0"; a series added at the head is
  // numbered by the count too, not by its position.
  serie->serieName = serieName.value_or("serie" + std::to_string(series.size()));
  serie->show = show;
  series.insert(addToHead ? series.begin() : series.end(), serie);
  return serie;
}

// The series themselves stay, so pointers held to them still lead to the chart's data.
void BaseChart::ClearData() {
  xAxisData.clear();
  for (const auto& serie : series) serie->ClearData();
}

std::shared_ptr<Tooltip> BaseChart::GetOrAddTooltip() {
  if (!tooltip_) tooltip_ = std::make_shared<Tooltip>();
  return tooltip_;
}

std::vector<std::string> BaseChart::Plot() const {
  int rows = std::max(plotRows, 2);
  int columns = std::max(plotColumns, 1);
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  std::size_t points = 0;
  for (const auto& serie : series) {
    if (!serie->show) continue;
    points = std::max(points, serie->data.size());
    for (const SerieData& item : serie->data) {
      for (double value : item.data) {
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(std::min<std::size_t>(points, columns), ' '));
  // 50 points in 40 columns start at index 10. Series line up by index, so one of 45 points beside
  // one of 50 ends at column 34.
  std::size_t first = points > static_cast<std::size_t>(columns) ? points - columns : 0;
  std::string legend;
  std::size_t lines = 0;
  for (const auto& serie : series) {
    if (!serie->show) continue;
    // Only shown line series advance the count, so hiding one shifts the symbols of those after
    // it; the fifth starts again at "*".
    char symbol = serie->type == SerieType::Line ? kLineSymbols[lines++ % 4] : '|';
    legend += (legend.empty() ? "" : "  ") + std::string(1, symbol) + " " + serie->serieName;
    for (std::size_t i = first; i < serie->data.size(); ++i) {
      const std::vector<double>& values = serie->data[i].data;
      std::size_t column = i - first;
      if (serie->type == SerieType::Line && !values.empty()) {
        grid[RowOf(values[0], low, high, rows)][column] = symbol;
      } else if (serie->type == SerieType::Candlestick && values.size() >= 4) {
        // Row numbers grow downwards, so the loop runs from the highest value to the lowest.
        for (int row = RowOf(values[3], low, high, rows); row <= RowOf(values[2], low, high, rows); ++row) grid[row][column] = '|';
        int top = RowOf(std::max(values[0], values[1]), low, high, rows);
        int bottom = RowOf(std::min(values[0], values[1]), low, high, rows);
        // Drawn after the "|" so that the body covers it. With a range of 10 to 20 over 8 rows,
        // open 12 and close 15 fill rows 3 to 6 with "#". An equal open and close still fill one
        // row.
        for (int row = top; row <= bottom; ++row) grid[row][column] = values[1] >= values[0] ? '#' : '=';
      }
    }
  }
  grid.push_back(legend);
  return grid;
}

void BaseChart::LateUpdate() {
  Text* text = sceneObject().GetComponent<Text>();
  if (text == nullptr) return;
  std::string plot;
  // Without points the rows are empty and add no line breaks, so the text is the legend alone.
  for (const std::string& row : Plot()) plot += (plot.empty() ? "" : "\n") + row;
  if (text->text != plot) text->text = std::move(plot);
}

}  // namespace tilehaven
