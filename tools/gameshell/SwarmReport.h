#pragma once
// `--report DIR`: DIR/index.html, one self-contained page (no network needed to open it) with
// the run's figures drawn as SVG by its own small script: clients by state over time, frames per
// second, the latency percentiles over time, failures by reason, and the thresholds with their
// outcome. The page writes the figures it drew into its DOM (`data-` attributes and the
// "figures" list), so a headless browser can check what it shows.
#include <string>

#include <nlohmann/json.hpp>

// The page's text, from SummaryJson and TimelineJson (at most about 1800 points are drawn).
std::string ReportHtml(const nlohmann::json& summary, const nlohmann::json& timeline);
// Writes DIR/index.html; false with `error`.
bool WriteReport(const std::string& dir, const nlohmann::json& summary, const nlohmann::json& timeline, std::string& error);
