// The rule that picks the page's tier from the environment and the GL renderer.
#include "shell/gtk/ambience_tier.h"

#include <gtest/gtest.h>

namespace ovk::gtkshell {
namespace {

// A forced "full" or "light" decides alone; otherwise compositing being off, or a missing or
// software renderer, gives Light, and the hardware renderers give Full. Some rows set one input
// against another to pin that order.
TEST(AmbienceTier, SoftwareRenderersAndCompositingOffGetTheLightTierUnlessForced) {
  struct Case {
    std::string forced;
    bool compositingOff;
    std::optional<std::string> renderer;
    Ambience want;
  };
  // The AMD row carries "LLVM 15.0.6" just as the llvmpipe rows do, yet wants Full, so a match on
  // "LLVM" alone would fail here.
  const Case cases[] = {
      {"", false, "llvmpipe (LLVM 15.0.6, 256 bits)", Ambience::Light},
      {"", false, "softpipe", Ambience::Light},
      {"", false, "Software Rasterizer", Ambience::Light},
      {"", false, "Mesa X11 swrast", Ambience::Light},
      {"", false, std::nullopt, Ambience::Light},  // no GL at all: WebKit cannot composite
      {"", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Ambience::Full},
      {"", false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", Ambience::Full},
      {"", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Ambience::Full},
      {"", true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Ambience::Light},
      {"full", false, "llvmpipe (LLVM 15.0.6, 256 bits)", Ambience::Full},
      {"full", true, std::nullopt, Ambience::Full},
      {"light", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Ambience::Light},
      {"Light", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Ambience::Full},  // only the exact words force
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so this trace is what tells which row
    // failed.
    SCOPED_TRACE("forced '" + c.forced + "', compositing off " + std::to_string(c.compositingOff) + ", renderer " +
                 c.renderer.value_or("(none)"));
    EXPECT_EQ(chooseAmbience(c.forced, c.compositingOff, c.renderer), c.want);
  }
  // These are the same two words that force a tier in the table.
  EXPECT_EQ(ambienceName(Ambience::Full), "full");
  EXPECT_EQ(ambienceName(Ambience::Light), "light");
}

}  // namespace
}  // namespace ovk::gtkshell
