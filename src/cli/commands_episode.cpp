// score-episode: episode scoring, which this build does not have yet.

#include "cli/commands.h"

namespace varnel::cli {

Outcome run(const cmd::ScoreEpisode&) { return std::unexpected(not_available("score-episode")); }

}  // namespace varnel::cli
