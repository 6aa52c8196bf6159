#pragma once

// Everything a checked editor run needs: the sandbox, the key feeds and the run itself.

#include "fuzz/checked_run.hpp"
#include "fuzz/key_feed.hpp"
#include "fuzz/sandbox.hpp"
