/*
 * Maps a control's documentation texts to their written names and bounds the length of each; the
 * Checked alias at the end is the form a control embeds.
 */
#pragma once
// The texts shown to customers about a control, and the control's place in a display list.

#include <cstdint>
#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// Plain holder of the values as read; a default-built one has empty texts and so does not meet
// checks().
struct ControlCatalogV1_DocumentationUnchecked {
  std::string summary;
  std::string customer_guidance;
  std::string limitations;
  std::string required_setup;
  std::string test_fixture_id;
  std::string display_label;
  // Has no entry in checks(), neither a range nor uniqueness: this record sees one control only
  // and cannot compare its place with another's.
  std::uint32_t display_order = 0;

  VARNEL_RECORD(ControlCatalogV1_DocumentationUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_DocumentationUnchecked;
    return record("ControlCatalogV1__DocumentationUnchecked", required<&T::summary>("summary"),
                  required<&T::customer_guidance>("customer_guidance"), required<&T::limitations>("limitations"),
                  required<&T::required_setup>("required_setup"), required<&T::test_fixture_id>("test_fixture_id"),
                  required<&T::display_label>("display_label"),
                  required<&T::display_order, codec::strict_integer<std::uint32_t>>("display_order"));
  }
  static constexpr auto checks() {
    // Every text needs at least one character, so a control without limitations must still say so
    // in words. The fixture id alone is also held to a character class, since it is a reference
    // and not prose.
    return record_checks<ControlCatalogV1_DocumentationUnchecked>(
        min_length("summary", 1), max_length("summary", 1024),                      //
        min_length("customer_guidance", 1), max_length("customer_guidance", 4096),  //
        min_length("limitations", 1), max_length("limitations", 4096),              //
        min_length("required_setup", 1), max_length("required_setup", 4096),        //
        min_length("test_fixture_id", 1), max_length("test_fixture_id", 128),
        character_class("test_fixture_id", "reference"),  //
        min_length("display_label", 1), max_length("display_label", 128));
  }
  friend bool operator==(const ControlCatalogV1_DocumentationUnchecked&,
                         const ControlCatalogV1_DocumentationUnchecked&) = default;
};

using ControlCatalogV1_Documentation = Checked<ControlCatalogV1_DocumentationUnchecked>;

}  // namespace varnel::schemas
