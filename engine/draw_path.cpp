#include "engine/draw_path.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__linux__) && !defined(__ANDROID__)
#define VEYRA_PROBE_IN_CHILD 1
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#endif

namespace eng {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
// Names a GL driver that rasterises on the processor gives itself.
constexpr const char* kSoftwareRasterisers[] = {"llvmpipe", "softpipe", "swrast",
                                                "software rasterizer", "swiftshader"};

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

RendererFacts factsOf(SDL_Renderer* sdl) {
  RendererFacts facts;
  SDL_RendererInfo info;
  if (!sdl || SDL_GetRendererInfo(sdl, &info) != 0) return facts;
  facts.known = true;
  facts.name = info.name ? info.name : "";
  facts.flags = info.flags;
  // A GL renderer leaves its context current; its driver says what it is.
  if (facts.name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
    if (text) facts.glRenderer = reinterpret_cast<const char*>(text);
  }
  return facts;
}

SDL_Renderer* acceleratedRenderer(SDL_Window* window) {
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
}

// A renderer that only has to show one finished picture a frame. SDL's
// software renderer writes it to the window's own surface; left to itself SDL
// backs that surface with a GL texture, loading the very driver the
// compositor is there to avoid, so the plain surface is asked for first.
SDL_Renderer* presentingRenderer(SDL_Window* window) {
  const bool userHint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) != nullptr;
  if (!userHint) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl && !userHint) {
    // A video driver without plain window surfaces.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!sdl) sdl = SDL_CreateRenderer(window, -1, 0);
  return sdl;
}

std::string describe(const RendererFacts& f) {
  if (!f.silence.empty()) return f.silence;
  if (f.name.empty()) return "SDL has no accelerated renderer here";
  std::string out = "SDL renderer " + f.name;
  if (!f.glRenderer.empty()) out += " on \"" + f.glRenderer + "\"";
  return out;
}

#if defined(VEYRA_PROBE_IN_CHILD)

// A GPU opens its context in well under a second; a driver that takes this
// long is not one to draw a game with.
constexpr int kProbeTimeoutMs = 10000;

// In the child: what SDL's accelerated renderer would be, one field a line.
[[noreturn]] void probeAndExit(int out) {
  std::string text = "?\n";
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = w ? acceleratedRenderer(w) : nullptr;
    const RendererFacts f = factsOf(r);
    if (w) text = "!\n" + f.name + "\n" + std::to_string(f.flags) + "\n" + f.glRenderer + "\n";
  }
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(out, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // Nothing of the parent's (its buffers, its exit handlers) runs here.
  ::_exit(0);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

bool answered(const std::string& text) {
  return text == "?\n" || (text.rfind("!\n", 0) == 0 && linesOf(text).size() == 4);
}

// Reads the child's answer; empty when it says nothing in time.
std::string readAnswer(int in) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  std::string text;
  char buf[512];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    // The answer is whole; the child's own exit is not waited for.
    if (answered(text)) return text;
  }
}

RendererFacts probeInChild() {
  RendererFacts facts;
  // A child of a process whose SDL already talks to the display would share
  // that connection.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return facts;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return facts;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    probeAndExit(fds[1]);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return facts;
  }
  const std::string answer = readAnswer(fds[0]);
  ::close(fds[0]);
  // A driver that hangs is not waited for.
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  const std::vector<std::string> lines = linesOf(answer);
  facts.known = true;
  if (answer.empty()) {
    facts.silence = "SDL's accelerated renderer did not open within 10 s";
    return facts;
  }
  if (lines.size() != 4 || lines[0] != "!") return facts;  // no window: none to draw in
  facts.name = lines[1];
  facts.flags = static_cast<std::uint32_t>(std::strtoul(lines[2].c_str(), nullptr, 10));
  facts.glRenderer = lines[3];
  return facts;
}

#endif

}  // namespace

std::optional<DrawPath> drawPathNamed(std::string_view name) {
  if (name == "auto") return DrawPath::Auto;
  if (name == "gpu") return DrawPath::Gpu;
  if (name == "compositor") return DrawPath::Compositor;
  return std::nullopt;
}

const char* drawPathName(DrawPath path) {
  switch (path) {
    case DrawPath::Gpu:
      return "gpu";
    case DrawPath::Compositor:
      return "compositor";
    case DrawPath::Auto:
      break;
  }
  return "auto";
}

bool rastersOnCpu(const RendererFacts& facts) {
  if (facts.name.empty() || facts.name == "software") return true;
  if (facts.flags & SDL_RENDERER_SOFTWARE) return true;
  const std::string gl = lowered(facts.glRenderer);
  return std::any_of(std::begin(kSoftwareRasterisers), std::end(kSoftwareRasterisers),
                     [&](const char* name) { return gl.find(name) != std::string::npos; });
}

RendererFacts probeAcceleratedRenderer() {
#if defined(VEYRA_PROBE_IN_CHILD)
  return probeInChild();
#else
  return {};
#endif
}

WindowRenderer openWindowRenderer(SDL_Window* window, DrawPath path, const RendererFacts& probed) {
  WindowRenderer out;
  if (!window) return out;
  const auto compositor = [&](const std::string& why) {
    out.sdl = presentingRenderer(window);
    out.compositor = true;
    out.report = std::string("compositor (") + why + ")";
    return out;
  };
  if (path == DrawPath::Compositor) return compositor("--renderer compositor");
  SDL_Renderer* gpu = nullptr;
  RendererFacts facts = probed;
  if (path == DrawPath::Auto && !facts.known) {
    // No child could tell: this process asks, and keeps what it loads.
    gpu = acceleratedRenderer(window);
    facts = factsOf(gpu);
    if (!gpu) facts.known = true;
  }
  if (path == DrawPath::Auto && rastersOnCpu(facts)) {
    if (gpu) SDL_DestroyRenderer(gpu);
    return compositor("auto: " + describe(facts) +
                      (facts.name.empty() ? "" : ", which rasterises on the processor"));
  }
  const std::string why = path == DrawPath::Auto ? "auto" : "--renderer gpu";
  if (!gpu) gpu = acceleratedRenderer(window);
  if (!gpu) return compositor(why + ": " + describe({}));
  out.sdl = gpu;
  out.report = "gpu (" + why + ": " + describe(factsOf(gpu)) + ")";
  return out;
}

}  // namespace eng
