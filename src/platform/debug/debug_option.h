// What an options container offers the debug console: properties and buttons with metadata.
//
// The metadata kinds are those a container declares on its members: the category (the
// platform's), a display name, a sort priority, an increment and a number range. The console
// lists options by category, in the order the categories first appear, and within a category
// by sort priority (lower first), then in the container's order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tilehaven {

enum class OptionKind { Text, Number, Button };

struct NumberRange {
  double minimum = 0;
  double maximum = 0;
};

struct OptionAttributes {
  std::string category;
  std::string displayName;  // empty: the member's name is shown
  int sortPriority = 0;
  std::optional<double> increment;
  std::optional<NumberRange> numberRange;
};

struct DebugOption {
  std::string member;  // the container's name for it, e.g. "HZMJ_URL"; how commands name it
  OptionKind kind = OptionKind::Text;
  OptionAttributes attributes;
  std::function<std::string()> get;             // properties: the value as text
  std::function<void(const std::string&)> set;  // editable properties; empty: read-only
  std::function<void()> press;                  // buttons

  const std::string& shownName() const { return attributes.displayName.empty() ? member : attributes.displayName; }
  bool editable() const { return kind != OptionKind::Button && static_cast<bool>(set); }
};

class OptionContainer {
 public:
  virtual ~OptionContainer() = default;
  // Asked anew whenever the console lists or uses options, so values are always current.
  virtual std::vector<DebugOption> Options() = 0;
};

}  // namespace tilehaven
