// extra_servers_bench: what extra servers cost. The built studio broadcasts a playlist headless in
// real time to Icecast, without and with three extra servers in two formats (MP3 128 kbit/s on
// two mounts, Opus 96 kbit/s on one); beside it, ffmpeg does the same fan-out (one MP3 encoder
// teed to two mounts, one Opus encoder) from the same file, and the two encoders alone run
// in-process over the PCM the studio hands the extra servers (the track decoded at 44.1 kHz
// stereo). Each figure: CPU per second of audio and peak resident memory; then what the extra
// servers add to the studio against what the two encoders alone cost, and the studio's busiest
// threads. Last, Opus alone on the track at 48 kHz, in-process and in ffmpeg: what libopus itself
// costs on this machine, whatever its speed that day. (liquidsoap is not packaged for this
// system, so it is not measured.)

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/stream_encoders.h"
#include "support/demo_station.h"
#include "support/tone_files.h"

namespace brovana {
namespace {

using namespace std::chrono_literals;
constexpr auto kWindow = 20s;

// CPU seconds of each live thread of the process, by name (same names summed).
std::map<std::string, double> threadSeconds(const test::ChildProcess& process) {
  std::map<std::string, double> seconds;
  for (const auto& [id, thread] : process.threadTimes()) seconds[thread.name] += thread.seconds;
  return seconds;
}

double total(const std::map<std::string, double>& seconds) {
  double sum = 0;
  for (const auto& [name, cpu] : seconds) sum += cpu;
  return sum;
}

// CPU per second of audio over the window, after a settling spell; then the peak memory. With
// `threads`, the busiest threads' shares too.
double measure(const char* what, test::ChildProcess& process, bool threads = false) {
  std::this_thread::sleep_for(3s);
  auto start = threadSeconds(process);
  std::this_thread::sleep_for(kWindow);
  auto end = threadSeconds(process);
  const double window = std::chrono::duration<double>(kWindow).count();
  const double cpu = (total(end) - total(start)) / window;
  std::printf("%-48s %6.2f %% of one core, peak RSS %5.1f MiB\n", what, 100 * cpu, process.peakMiB());
  if (!threads) return cpu;
  std::vector<std::pair<double, std::string>> busiest;
  for (auto& [name, seconds] : end) busiest.emplace_back((seconds - start[name]) / window, name);
  std::sort(busiest.rbegin(), busiest.rend());
  for (const auto& [share, name] : busiest)
    if (share >= 0.0001) std::printf("    thread %-16s %6.2f %%\n", name.c_str(), 100 * share);
  return cpu;
}

double cpuSeconds(const timeval& user, const timeval& system) {
  return user.tv_sec + system.tv_sec + (user.tv_usec + system.tv_usec) / 1e6;
}

// CPU per second of audio of a shell command's children, over `seconds` of audio: the median of
// three runs.
double commandCpu(const std::string& command, double seconds, const char* what) {
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    test::commandOutput(command);
    getrusage(RUSAGE_CHILDREN, &after);
    runs.push_back(
        (cpuSeconds(after.ru_utime, after.ru_stime) - cpuSeconds(before.ru_utime, before.ru_stime)) /
        seconds);
  }
  std::sort(runs.begin(), runs.end());
  std::printf("%-48s %6.2f %% of one core (runs %.2f to %.2f)\n", what, 100 * runs[1], 100 * runs.front(),
              100 * runs.back());
  return runs[1];
}

// The encoders alone over `pcm` (stereo at `rate`): flat out in blocks of an MP3 frame's samples,
// as the decoder hands them on, or paced as the extra servers' lanes take them, a batch of 200 ms
// five times a second, where each wake-up finds cold caches and an idling core. The median of
// three passes, since a neighbour on the shared machine slows a single pass by a quarter at
// times, after one that is not counted: the encoders hold back their first seconds, and an idle
// core wakes up slowly.
double encodersAlone(const std::vector<EncodedFormat>& formats, const std::vector<uint8_t>& pcm, int rate,
                     bool paced, const char* what) {
  StreamEncoderLibrary library;
  std::vector<std::unique_ptr<AudioEncoder>> encoders;
  for (const EncodedFormat& format : formats) encoders.push_back(library.open({rate, 2}, format).encoder);
  constexpr auto kBatch = std::chrono::milliseconds(200);
  const size_t bytesPerSecond = static_cast<size_t>(rate) * 4;
  const size_t block = paced ? bytesPerSecond / 5 : 1152 * 4;
  const size_t length = std::min(pcm.size(), (paced ? 8 : 30) * bytesPerSecond) / block * block;
  std::vector<uint8_t> out;
  std::vector<double> passes;
  for (int pass = 0; pass < 4; ++pass) {
    timespec begin{}, end{};
    auto due = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
    for (size_t at = 0; at < length; at += block) {
      for (auto& encoder : encoders) encoder->encode(std::span(pcm).subspan(at, block), out), out.clear();
      if (paced) std::this_thread::sleep_until(due += kBatch);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    if (pass > 0)
      passes.push_back(((end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) / 1e9) /
                       (static_cast<double>(length) / static_cast<double>(bytesPerSecond)));
  }
  std::sort(passes.begin(), passes.end());
  std::printf("%-48s %6.2f %% of one core (passes %.2f to %.2f)\n", what, 100 * passes[passes.size() / 2],
              100 * passes.front(), 100 * passes.back());
  return passes[passes.size() / 2];
}

// `track` decoded by ffmpeg to 16-bit stereo PCM at `rate`, kept at `path` too.
std::vector<uint8_t> decodedPcm(const std::string& track, const std::string& path, int rate) {
  test::commandOutput("ffmpeg -nostdin -v error -i '" + track + "' -f s16le -ar " + std::to_string(rate) +
                      " -ac 2 -y '" + path + "'");
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int run() {
  test::DemoStation station;
  const test::TempFolder& scratch = station.scratch;
  const std::string track = scratch.file("tone.mp3");
  if (!station.icecast.start() || !station.configure() ||
      !test::makeTone(track, {.frequency = 440, .seconds = 120, .title = "Tone", .artist = "Bench"}))
    return std::fprintf(stderr, "no Icecast, station or track\n"), 1;
  scratch.write("list.m3u", "tone.mp3\n");
  const std::string server =
      "icecast://source:demo-secret@127.0.0.1:" + std::to_string(station.icecast.port());
  const std::vector<std::string> headless = {"--headless", "--playlist", scratch.file("list.m3u")};
  const std::vector<std::string> env = {"BROVANA_PLAYBACK=off"};

  // What the studio hands the extra servers: the track at the full band's rate, stereo; and the
  // track at Opus's own rate.
  const std::vector<uint8_t> pcm = decodedPcm(track, scratch.file("tone.pcm"), 44100);
  const std::vector<uint8_t> pcm48 = decodedPcm(track, scratch.file("tone48.pcm"), 48000);
  if (pcm.empty() || pcm48.empty()) return std::fprintf(stderr, "ffmpeg did not decode the track\n"), 1;

  auto alone = station.studio(headless, "alone.log", env);
  const double linkOnly = measure("studio, member's link only", *alone);
  alone->stop();
  std::vector<std::string> extras = headless;
  for (const char* mount : {"/a.mp3?bitrate=128", "/b.mp3?bitrate=128", "/c.opus?codec=opus&bitrate=96"})
    extras.insert(extras.end(), {"--also", server + mount});
  auto fanned = station.studio(extras, "extras.log", env);
  const double withServers = measure("studio, + 3 servers in 2 formats", *fanned, true);
  fanned->stop();

  test::ChildProcess ffmpeg({"ffmpeg",
                             "-nostdin",
                             "-v",
                             "error",
                             "-re",
                             "-i",
                             track,
                             "-map",
                             "0:a",
                             "-c:a",
                             "libmp3lame",
                             "-b:a",
                             "128k",
                             "-f",
                             "tee",
                             "[f=mp3]" + server + "/fa.mp3|[f=mp3]" + server + "/fb.mp3",
                             "-map",
                             "0:a",
                             "-c:a",
                             "libopus",
                             "-b:a",
                             "96k",
                             "-content_type",
                             "audio/ogg",
                             "-f",
                             "opus",
                             server + "/fc.opus"},
                            scratch.file("ffmpeg.log"));
  measure("ffmpeg, the same fan-out (3 servers, 2 formats)", ffmpeg);
  std::printf("%s", scratch.read("ffmpeg.log").c_str());

  const std::vector<EncodedFormat> both = {{Codec::Mp3, 44100, 2, 128000}, {Codec::Opus, 48000, 2, 96000}};
  const double flatOut =
      encodersAlone(both, pcm, 44100, false, "the two encoders alone (MP3 128k + Opus 96k)");
  const double paced = encodersAlone(both, pcm, 44100, true, "the same, paced as on the air (5 batches/s)");
  const double opus = encodersAlone({{Codec::Opus, 48000, 2, 96000}}, pcm48, 48000, false,
                                    "Opus 96k alone, from 48 kHz stereo");
  const double ffmpegOpus = commandCpu("ffmpeg -nostdin -v error -f s16le -ar 48000 -ac 2 -i '" +
                                           scratch.file("tone48.pcm") + "' -c:a libopus -b:a 96k -f null -",
                                       static_cast<double>(pcm48.size()) / (48000 * 4),
                                       "ffmpeg's libopus 96k, the same 48 kHz PCM");
  std::printf("%-48s %6.2f times ffmpeg's\n", "Opus alone, in-process", opus / ffmpegOpus);
  const double added = withServers - linkOnly;
  std::printf("%-48s %6.2f %% of one core, %+.0f %% over the encoders alone, %+.0f %% over them paced\n",
              "what the 3 servers add to the studio", 100 * added, 100 * (added / flatOut - 1),
              100 * (added / paced - 1));
  return 0;
}

}  // namespace
}  // namespace brovana

int main() {
  return brovana::run();
}
