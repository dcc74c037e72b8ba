// Saved queries, the audit-date filter and the column sum on a screen signed on at a demo database.
#include "GrupoTestSupport.h"

#include <gtest/gtest.h>

namespace {} // namespace
