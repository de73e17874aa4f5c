// Frees the font caches after the last PDF test, so that the sanitizer build
// checks the drawing's own memory only.
#include <gtest/gtest.h>

#include "print/pdf_draw.h"

namespace {

class FontCaches : public ::testing::Environment {
 public:
  void TearDown() override { pdf_release_fonts(); }
};

const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);

}  // namespace
