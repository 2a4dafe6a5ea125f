#pragma once
// An error that is exactly one of a fixed list of variants and carries nothing else: it prints its
// variant's message and its debug form is the variant's name. A module lists its variants once:
//
//   struct SthV2VerifyErrorVariants {
//     enum Kind : std::uint8_t { InvalidTenant, ReservedTenant };
//     static constexpr std::array<std::string_view, 2> kMessages = {"...", "..."};
//     static constexpr std::array<std::string_view, 2> kNames = {"InvalidTenant", "ReservedTenant"};
//   };
//   using SthV2VerifyError = VariantError<SthV2VerifyErrorVariants>;
//   return std::unexpected(SthV2VerifyError::ReservedTenant);

#include <string>
#include <string_view>
#include <vector>

namespace varnel {

template <class Variants>
class VariantError : public Variants {
 public:
  using Kind = typename Variants::Kind;
  static_assert(Variants::kMessages.size() == Variants::kNames.size());

  constexpr VariantError(Kind kind) noexcept : kind_(kind) {}  // implicit: a variant is its error

  constexpr Kind kind() const noexcept { return kind_; }
  std::string to_string() const { return std::string(Variants::kMessages[kind_]); }
  std::vector<std::string> sources() const { return {}; }
  constexpr std::string_view debug_name() const noexcept { return Variants::kNames[kind_]; }
  friend constexpr bool operator==(VariantError a, VariantError b) noexcept { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

}  // namespace varnel
