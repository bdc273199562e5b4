// The chart widget library's model: line and candlestick charts with series of data, an x axis
// of labels and a tooltip component, drawn as a character plot.
//
// A chart is a component; its series and components belong to it (shared with whoever holds
// them, Lua among them). Nothing draws pixels here: when the chart's object also has a Text, the
// chart writes its character plot into it after every frame's updates (when it changed), so the
// presenters show it as they show any text. The plot: the last `columns` points of the shown
// series over `rows` rows, from the largest value at the top to the smallest at the bottom; a
// line series marks its points with its own symbol ("*", "o", "+", "x" in series order), a
// candlestick series draws "|" from low to high and its body from open to close ("#" rising,
// "=" falling); a last row names the series with their symbols.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

namespace tilehaven {

enum class SerieType { Line, Candlestick };

struct SerieData {
  std::string name;
  std::vector<double> data;  // a line: {value}; a candlestick: {open, close, lowest, highest}
};

class Serie {
 public:
  SerieType type = SerieType::Line;
  std::string serieName;
  bool show = true;
  std::vector<SerieData> data;

  void AddYData(double value, std::string name = {});
  void AddCandlestickData(double open, double close, double lowest, double highest, std::string name = {});
  void ClearData() { data.clear(); }
  int dataCount() const { return static_cast<int>(data.size()); }
};

class Tooltip {
 public:
  bool show = true;
  std::string formatter;  // empty: the chart's default text
};

class BaseChart : public Component {
 public:
  std::string typeName() const override { return "BaseChart"; }

  std::vector<std::shared_ptr<Serie>> series;
  std::vector<std::string> xAxisData;
  int plotColumns = 40;
  int plotRows = 8;

  // A new series at the end, or at the head; a missing name is "serie{index}" as it was added.
  std::shared_ptr<Serie> AddSerie(SerieType type, const std::optional<std::string>& serieName, bool show, bool addToHead);
  void AddXAxisData(std::string label) { xAxisData.push_back(std::move(label)); }
  void ClearData();

  // The chart's tooltip component, none until added.
  const std::shared_ptr<Tooltip>& tooltip() const { return tooltip_; }
  std::shared_ptr<Tooltip> GetOrAddTooltip();

  // The character plot: plotRows rows of at most plotColumns columns, then the legend row.
  std::vector<std::string> Plot() const;

 protected:
  void LateUpdate() override;

 private:
  std::shared_ptr<Tooltip> tooltip_;
};

class LineChart : public BaseChart {
 public:
  std::string typeName() const override { return "LineChart"; }
};

class CandlestickChart : public BaseChart {
 public:
  std::string typeName() const override { return "CandlestickChart"; }
};

}  // namespace tilehaven
