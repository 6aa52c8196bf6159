#include "graphics/graph_driver.hpp"
