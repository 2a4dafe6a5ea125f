#pragma once
// How a handler ends a run. Handlers never end the process themselves: they hand their ending back to
// the entry, which writes any error report and turns the ending into the exit status, so that every
// handler releases (and wipes) what it holds and can be run in-process by a test.

#include <cstdint>
#include <expected>
#include <utility>

#include "platform/error.h"

namespace varnel::cli {

// The statuses the program exits with.
enum class ExitStatus : std::uint8_t {
  Success = 0,
  Failure = 1,     // an error report, a refusal of the result envelope, a failed verdict
  Usage = 2,       // a usage error of the command line
  Incomplete = 2,  // a verification whose outcome is "incomplete"
};

// A handler's error value: the report the entry writes to standard error ("Error: ..." and its
// causes), and the status it ends the run with, 1 unless made for an incomplete verification.
class Failure : public Error {
 public:
  // Implicit, so that any error value a handler meets can be handed on as its failure.
  Failure(Error error) : Error(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  static Failure incomplete(Error error) { return Failure(std::move(error), ExitStatus::Incomplete); }

  ExitStatus status() const noexcept { return status_; }

 private:
  Failure(Error error, ExitStatus status) : Error(std::move(error)), status_(status) {}
  ExitStatus status_ = ExitStatus::Failure;
};

// The handler printed its result line (Success) or the refusal of the result envelope (Failure) on
// standard output and has nothing for standard error; or it failed, and the entry reports the failure.
// Before a failure a handler prints nothing on standard output, except the result line of a verdict or
// a score that then fails.
using Outcome = std::expected<ExitStatus, Failure>;

}  // namespace varnel::cli
