/*
 * Maps each widget family to its size and names, and a short name back to its family.
 */
#include "timeline/Family.h"

#include <string>

namespace vork::timeline {

Size displaySize(Family family) {
  switch (family) {
    case Family::systemSmall:
      // The medium width below is two of these squares plus a gap: 2 × 170 + 24 = 364.
      return {170, 170};
    case Family::systemMedium:
      return {364, 170};
  }
  return {};
}

std::string_view familyName(Family family) {
  switch (family) {
    case Family::systemSmall:
      return "systemSmall";
    case Family::systemMedium:
      return "systemMedium";
  }
  return {};
}

std::string_view familyShortName(Family family) {
  switch (family) {
    case Family::systemSmall:
      return "small";
    case Family::systemMedium:
      return "medium";
  }
  return {};
}

Result<Family> familyArg(std::string_view name) {
  // Matching is exact, so "Small" and "systemSmall" are refused; a family missing from allFamilies
  // is never found.
  for (const Family f : allFamilies)
    if (familyShortName(f) == name) return f;
  return fail(Error::usage("not a family: '" + std::string(name) + "' (expected small or medium)"));
}

}  // namespace vork::timeline
