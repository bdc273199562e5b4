// ChartTool: the chart library's series and tooltip, in calls Lua can make.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/chart/chart.h"

// Stateless pass-throughs to a chart the caller supplies. Each adder fixes the serie type that
// belongs to its chart class, so a candlestick serie cannot be put on a line chart from here, and
// hands the optional name and both flags on unchanged; the chart's own result is returned.
class ChartTool {
 public:
  static std::shared_ptr<tilehaven::Serie> AddLineSerie(tilehaven::LineChart& lineChart, const std::optional<std::string>& serieName,
                                                        bool show, bool addToHead) {
    return lineChart.AddSerie(tilehaven::SerieType::Line, serieName, show, addToHead);
  }
  static std::shared_ptr<tilehaven::Serie> AddCandlestickSerie(tilehaven::CandlestickChart& candlestickChart,
                                                               const std::optional<std::string>& serieName, bool show, bool addToHead) {
    return candlestickChart.AddSerie(tilehaven::SerieType::Candlestick, serieName, show, addToHead);
  }
  static std::shared_ptr<tilehaven::Tooltip> GetOrAddTooltipComponent(tilehaven::BaseChart& baseChart) {
    return baseChart.GetOrAddTooltip();
  }
};
