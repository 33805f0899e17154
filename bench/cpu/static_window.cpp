// ovk-bench-static-window: the same GTK/WebKitGTK window as the launcher, but
// showing a static page (the painting, the vignette and the title, no script)
// and bound to a host that answers nothing. The CPU benchmark's baseline.
#include <cstdio>
#include <string>
#include <string_view>

#include "page/assets.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "shell/gtk/window.h"

namespace {

constexpr std::string_view kStaticPage = R"HTML(<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Orvanel Launcher</title>
<style>
html,body{margin:0;width:1280px;height:720px;overflow:hidden;background:#070d0b;color:#ece3cb;font-family:Georgia,serif}
.bg{position:absolute;inset:0;background:#070d0b url(assets/senmire-forest.png) center/cover no-repeat}
.v{position:absolute;inset:0;background:radial-gradient(120% 90% at 40% 35%,transparent 45%,rgba(4,8,7,.75)),linear-gradient(to top,rgba(4,8,7,.92),transparent 42%)}
h1{position:absolute;left:64px;bottom:96px;margin:0;font-size:96px;font-weight:400}
</style></head>
<body><div class="bg"></div><div class="v"></div><h1>Senmire</h1></body></html>)HTML";

const ovk::page::Asset kIndex{"index.html",
                              "text/html; charset=utf-8",
                              {reinterpret_cast<const unsigned char*>(kStaticPage.data()), kStaticPage.size()}};

}  // namespace

int main() {
  ovk::gtkshell::WindowOptions o;
  o.appId = "id.orvanelsenmire.BenchStaticWindow";
  o.title = "Orvanel Launcher";
  o.width = 1280;
  o.height = 720;
  o.background = {7, 13, 11, 255};
  o.dataDir = ovk::platform::joinPath(ovk::platform::localAppDataDir(), "OvkBenchStatic", "WebKitGTK");
  o.assets = [](std::string_view path) -> const ovk::page::Asset* {
    if (path.empty() || path == "/" || path == "index.html" || path == "/index.html") return &kIndex;
    // The painting is the launcher's own, so both windows decode the same picture.
    if (path.ends_with("assets/senmire-forest.png")) return ovk::page::findAsset(path);
    return nullptr;
  };
  ovk::shell::HostLink host{
      [](ovk::shell::Shell*) {},
      [](std::string, std::vector<std::string>, ovk::shell::HostLink::Answer answer) {
        answer(std::string(R"({"ok":false,"data":null,"error":"Operasi tidak dikenal"})"));
      },
      [] {},
  };
  auto status = ovk::gtkshell::runWindow(o, host);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}
