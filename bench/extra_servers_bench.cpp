// extra_servers_bench: what extra servers cost. The built studio broadcasts a playlist headless in
// real time to Icecast, without and with three extra servers in two formats (MP3 128 kbit/s on
// two mounts, Opus 96 kbit/s on one); beside it, ffmpeg does the same fan-out (one MP3 encoder
// teed to two mounts, one Opus encoder) from the same file, and the two encoders alone run
// in-process over the PCM the studio puts on the air. Each figure: CPU per second of audio and
// peak resident memory. (liquidsoap is not packaged for this system, so it is not measured.)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/stream_encoders.h"
#include "support/demo_station.h"
#include "support/tone_files.h"

namespace brovana {
namespace {

using namespace std::chrono_literals;
constexpr auto kWindow = 20s;

// CPU per second of audio over the window, after a settling second; then the peak memory.
void measure(const char* what, test::ChildProcess& process) {
  std::this_thread::sleep_for(3s);
  const double start = process.cpuSeconds();
  std::this_thread::sleep_for(kWindow);
  const double cpu = (process.cpuSeconds() - start) / std::chrono::duration<double>(kWindow).count();
  std::printf("%-44s %6.2f %% of one core, peak RSS %5.1f MiB\n", what, 100 * cpu, process.peakMiB());
}

// The encoders alone, on 60 s of the PCM a 56 kbit/s stream puts on the air (22050 Hz stereo).
void encodersAlone(const std::vector<EncodedFormat>& formats, const char* what) {
  StreamEncoderLibrary library;
  std::vector<std::unique_ptr<AudioEncoder>> encoders;
  for (const EncodedFormat& format : formats) encoders.push_back(library.open({22050, 2}, format).encoder);
  std::vector<int16_t> pcm(22050 * 2 / 10);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * ((i / 50) % 2 ? 1 : -1));
  std::span<const uint8_t> block(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
  std::vector<uint8_t> out;
  timespec begin{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
  for (int tenth = 0; tenth < 600; ++tenth)
    for (auto& encoder : encoders) encoder->encode(block, out), out.clear();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  double cpu = (end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) / 1e9;
  std::printf("%-44s %6.2f %% of one core\n", what, 100 * cpu / 60);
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

  auto alone = station.studio(headless, "alone.log", env);
  measure("studio, member's link only", *alone);
  alone->stop();
  std::vector<std::string> extras = headless;
  for (const char* mount : {"/a.mp3?bitrate=128", "/b.mp3?bitrate=128", "/c.opus?codec=opus&bitrate=96"})
    extras.insert(extras.end(), {"--also", server + mount});
  auto fanned = station.studio(extras, "extras.log", env);
  measure("studio, + 3 servers in 2 formats", *fanned);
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

  encodersAlone({{Codec::Mp3, 44100, 2, 128000}, {Codec::Opus, 48000, 2, 96000}},
                "the two encoders alone (MP3 128k + Opus 96k)");
  encodersAlone({{Codec::Opus, 48000, 2, 96000}}, "Opus 96k 48 kHz stereo alone");
  return 0;
}

}  // namespace
}  // namespace brovana

int main() {
  return brovana::run();
}
