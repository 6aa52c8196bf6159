#pragma once

// Everything a checked editor run needs: the sandbox, the key feeds and the run itself.

#include "support/checked_run.hpp"
#include "support/key_feed.hpp"
#include "support/sandbox.hpp"
