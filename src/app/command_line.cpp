#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/remote_requests.h"
#include "broadcast/studio_parts.h"
#include "core/connection_rates.h"

namespace brovana {
namespace {

// --source names and their sources.
constexpr struct {
  const char* name;
  Source source;
} kSources[] = {{"playlist", Source::Playlist},
                {"line", Source::LineIn},
                {"mic", Source::Microphone},
                {"cd", Source::Cd},
                {"mix", Source::Mixer}};

std::optional<int> wholeNumber(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One of the connection choices' line speeds, or one of the stream bit rates.
bool isLineSpeed(int value) {
  return std::any_of(kConnections.begin(), kConnections.end(), [&](auto& c) { return c.lineSpeed == value; });
}
bool isBitrate(int value) {
  return std::any_of(kOutputQualities.begin(), kOutputQualities.end(),
                     [&](auto& q) { return q.bitrate == value; });
}

// FILE.so[:MODULE]; the module is 0 unless the text ends in ':' and digits.
std::optional<DspChoice> dspChoice(const std::string& text) {
  DspChoice choice{text, 0};
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    if (std::optional<int> module = wholeNumber(text.substr(colon + 1)); module && *module >= 0) {
      choice = {text.substr(0, colon), *module};
    }
  }
  if (choice.path.empty()) return std::nullopt;
  return choice;
}

// One line of text: a line end or another control character would go into the station's
// header block on the wire.
bool isOneLine(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The complaints that a missing word and a word not understood share.
constexpr const char* kSourceKinds = "--source is one of playlist, line, mic, cd or mix";
constexpr const char* kLineSpeeds = "--line-speed is one of 100000, 56000, 33000 or 28800 (bits per second)";
constexpr const char* kBitrates = "--output-bitrate is one of 56000, 32000, 24000 or 16000 (bits per second)";
constexpr const char* kNormalizeModes = "--normalize is one of off, track or album";
constexpr const char* kCrossfadeSeconds = "--crossfade takes seconds from 0 to 10";
constexpr const char* kSplitMinutes = "--record-split takes whole minutes from 1 to 1440";
constexpr const char* kSilenceLevelRange = "--silence-level takes dBFS from -90 to -1";
constexpr const char* kSilenceTimeRange = "--silence-time takes seconds from 1 to 3600";
constexpr const char* kDspForms = "--dsp needs a plug-in library, as FILE.so or FILE.so:MODULE";

const char* takeSource(CommandLine& line, const std::string& word) {
  line.source = sourceNamed(word);
  return line.source ? nullptr : kSourceKinds;
}

const char* takeGenre(CommandLine& line, const std::string& word) {
  if (line.genres.size() == 3) return "--genre can be given at most three times";
  line.genres.push_back(word);
  return nullptr;
}

const char* takeLineSpeed(CommandLine& line, const std::string& word) {
  std::optional<int> value = wholeNumber(word);
  if (!value || !isLineSpeed(*value)) return kLineSpeeds;
  line.lineSpeed = value;
  return nullptr;
}

const char* takeBitrate(CommandLine& line, const std::string& word) {
  std::optional<int> value = wholeNumber(word);
  if (!value || !isBitrate(*value)) return kBitrates;
  line.outputBitrate = value;
  return nullptr;
}

const char* takeNormalize(CommandLine& line, const std::string& word) {
  line.normalize = normalizeModeNamed(word);
  return line.normalize ? nullptr : kNormalizeModes;
}

// A number from `lowest` to `highest`; none for any other word.
std::optional<double> numberWithin(const std::string& word, double lowest, double highest) {
  char* end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !(value >= lowest && value <= highest)) return std::nullopt;
  return value;
}

const char* takeCrossfade(CommandLine& line, const std::string& word) {
  line.crossfade = numberWithin(word, 0, 10);
  return line.crossfade ? nullptr : kCrossfadeSeconds;
}

const char* takeSilenceLevel(CommandLine& line, const std::string& word) {
  line.silenceLevel = numberWithin(word, kSilenceLevels[0], kSilenceLevels[1]);
  return line.silenceLevel ? nullptr : kSilenceLevelRange;
}

const char* takeSilenceTime(CommandLine& line, const std::string& word) {
  line.silenceTime = numberWithin(word, kSilenceTimes[0], kSilenceTimes[1]);
  return line.silenceTime ? nullptr : kSilenceTimeRange;
}

const char* takeDsp(CommandLine& line, const std::string& word) {
  line.dsp = dspChoice(word);
  return line.dsp ? nullptr : kDspForms;
}

// The targets are counted in the complaint, which must not show a password.
const char* takeTarget(CommandLine& line, std::vector<StreamTarget>& into, const char* option,
                       const TargetParse& parsed) {
  if (parsed.error.empty()) {
    into.push_back(parsed.target);
    return nullptr;
  }
  line.refusal = std::string(option) + " number " + std::to_string(into.size() + 1) + ": " + parsed.error;
  return line.refusal.c_str();
}

const char* takeServer(CommandLine& line, const std::string& word) {
  if (line.also.size() == kMaxExtraServers) return "--also can be given at most eight times";
  return takeTarget(line, line.also, "--also", parseServerUrl(word));
}

const char* takeRecording(CommandLine& line, const std::string& word) {
  return takeTarget(line, line.records, "--record", parseRecording(word));
}

const char* takeRemote(CommandLine& line, const std::string& word) {
  line.remote.push_back(word);
  return nullptr;
}

// The commands of --remote that take a word of their own after them.
bool remoteWantsOperand(const CommandLine& line) {
  return line.remote.size() == 1 &&
         (line.remote[0] == "song" || line.remote[0] == "record" || line.remote[0] == "source");
}

const char* takeSplit(CommandLine& line, const std::string& word) {
  line.recordSplitMinutes = wholeNumber(word);
  if (line.recordSplitMinutes && *line.recordSplitMinutes >= 1 && *line.recordSplitMinutes <= 1440)
    return nullptr;
  return kSplitMinutes;
}

using L = CommandLine;

// In the order --help lists them.
constexpr CommandOption kOptions[] = {
    {.spelling = "-host",
     .alias = "--host",
     .argument = "HOST[:PORT]",
     .help = "talk to this web host of the service instead of the default\n"
             "(for example 127.0.0.1:8080 for the local service emulator)",
     .effect = &L::host,
     .needs = "-host needs a host name, as HOST or HOST:PORT"},
    {.spelling = "-nostats",
     .help = "no status or stream quality updates while a playlist plays",
     .effect = &L::noStats},
    {.spelling = "-outfile",
     .argument = "PATH",
     .help = "record the outgoing MP3 stream, exactly as the server gets it,\n"
             "into PATH (emptied first; appended to after each reconnect)",
     .effect = &L::outFile,
     .needs = "-outfile needs a file path",
     .manual = "Writing never holds up the stream: what a slow or full disk cannot take is left out of\n"
               "the file, and the failure is logged once."},
    {.spelling = "-dd1", .effect = &L::dd1},
    {.spelling = "-quiet", .help = "remembered switches of the classic command line", .effect = &L::quiet},
    {.spelling = "--headless",
     .help = "run without windows: messages go to standard error and the log,\n"
             "questions get the answer that keeps the station on the air; it\n"
             "broadcasts until SIGINT, SIGTERM or SIGHUP, then exits through the\n"
             "usual exit sequence (settings saved, server switched off, log summary)",
     .effect = &L::headless},
    {.spelling = "--playlist",
     .argument = "FILE",
     .help = "with --headless: broadcast this M3U or PLS playlist\n"
             "(default: the playlist of the last run)",
     .effect = &L::playlist,
     .needs = "--playlist needs a playlist file (M3U or PLS)"},
    {.spelling = "--source",
     .argument = "KIND",
     .help = "with --headless: what to broadcast: playlist (the default), or\n"
             "the sound card's line (line-in), mic (microphone), cd (a CD that\n"
             "is playing) or mix (everything the computer plays)",
     .effect = takeSource,
     .needs = kSourceKinds},
    {.spelling = "--device",
     .argument = "NAME",
     .help = "record the live sources (line, mic, cd, mix and voiceovers) from\n"
             "the sound input NAME, or the first whose name contains NAME,\n"
             "instead of the default input",
     .effect = &L::device,
     .needs = "--device needs the name of a sound input"},
    {.spelling = "--configure",
     .help = "store the station settings without windows, once the service has\n"
             "accepted the account; the options below go with it:",
     .effect = &L::configure},
    {.spelling = "--member",
     .argument = "NAME",
     .help = "member name (required)",
     .nested = true,
     .effect = &L::member,
     .needs = "--member needs the member name"},
    {.spelling = "--password",
     .argument = "PW",
     .help = "password (this or --password-file is required); other users\n"
             "of this computer can read it in the process list while the\n"
             "check runs, so prefer --password-file",
     .nested = true,
     .effect = &L::password,
     .needs = "--password needs the password"},
    {.spelling = "--password-file",
     .argument = "F",
     .help = "read the password from the first line of file F, or of\n"
             "standard input when F is - (out of sight of the process list)",
     .nested = true,
     .effect = &L::passwordFile,
     .needs = "--password-file needs a file, or - for standard input"},
    {.spelling = "--title",
     .argument = "T",
     .help = "station description, sent as the stream's name",
     .nested = true,
     .effect = &L::title,
     .needs = "--title needs the station description"},
    {.spelling = "--genre",
     .argument = "G",
     .help = "station genre; up to three times",
     .nested = true,
     .effect = takeGenre,
     .needs = "--genre needs a genre name"},
    {.spelling = "--url",
     .argument = "U",
     .help = "station web address",
     .nested = true,
     .effect = &L::url,
     .needs = "--url needs the station's web address"},
    {.spelling = "--line-speed",
     .argument = "N",
     .help = "your connection in bits per second: 100000 (T1/DSL/ISDN/Cable),\n"
             "56000, 33000 or 28800 (default 100000)",
     .nested = true,
     .effect = takeLineSpeed,
     .needs = kLineSpeeds},
    {.spelling = "--output-bitrate",
     .argument = "N",
     .help = "stream bit rate: 56000, 32000, 24000 or 16000, at most what the\n"
             "line speed allows (default: the highest it allows)",
     .nested = true,
     .effect = takeBitrate,
     .needs = kBitrates},
    {.spelling = "--dsp",
     .argument = "FILE.so[:MODULE]",
     .help = "with --headless: run the broadcast through this DSP plug-in, module\n"
             "MODULE of it (default 0); a FILE not found here is looked for in the\n"
             "working folder's Plugins/ (the studio ships leveller.so there: module 0\n"
             "levels loudness and limits peaks to -1 dBFS, module 1 only limits)",
     .effect = takeDsp,
     .needs = kDspForms},
    {.spelling = "--also",
     .argument = "URL",
     .help = "with --headless: stream to this extra server too, up to eight times:\n"
             "icecast://[USER:]PASS@HOST:PORT/MOUNT, icecasts://... (TLS) or\n"
             "shoutcast://PASS@HOST:PORT, with an optional query ?codec=mp3|opus|\n"
             "vorbis&bitrate=N (kbit/s)&rate=44100|48000&channels=1|2&name=TEXT\n"
             "&vbr=1 (MP3)&tls=insecure (take a certificate that does not verify);\n"
             "PASS @FILE reads the password from FILE (default: MP3 128 kbit/s,\n"
             "44100 Hz stereo; Opus always 48000 Hz)",
     .effect = takeServer,
     .needs = "--also needs a server URL, as icecast://PASS@HOST:PORT/MOUNT",
     .manual = "Each extra server gets what goes on the air, encoded once per distinct format. A server\n"
               "that is down, refuses the log-in or stalls is logged once, by its URL without the\n"
               "password, and tried again every second; the member's server and the other extra\n"
               "servers never wait for it. At each track change the title \"Artist - Title\" goes\n"
               "to every extra server: as metadata to MP3 mounts, as a new chained stream to Ogg ones."},
    {.spelling = "--record",
     .argument = "FILE[?QUERY]",
     .help = "with --headless: record what goes on the air into FILE in the\n"
             "format of QUERY (as for --also); -outfile still records the\n"
             "member's own stream",
     .effect = takeRecording,
     .needs = "--record needs a file name"},
    {.spelling = "--song-file",
     .argument = "FILE",
     .help = "with --headless: whenever the first line of FILE changes (DJ software\n"
             "writes the song it plays there), it goes to every extra server as the\n"
             "now-playing title",
     .effect = &L::songFile,
     .needs = "--song-file needs a file"},
    {.spelling = "--record-split",
     .argument = "MINUTES",
     .help = "start a new -outfile recording every MINUTES minutes, each file\n"
             "named with its start time (PATH-YYYYMMDD-HHMMSS.mp3); the cut\n"
             "falls between two MP3 frames, so nothing is lost or doubled",
     .effect = takeSplit,
     .needs = kSplitMinutes},
    {.spelling = "--on-air",
     .help = "start the broadcast at launch without asking (the windows' \"On the\n"
             "air at start\" setting does it for every run); with --headless the\n"
             "broadcast starts anyway",
     .effect = &L::onAirAtStart},
    {.spelling = "--remote",
     .argument = "COMMAND",
     .help = "tell the studio running on this working folder: status, start, stop,\n"
             "next, previous, song TEXT, record on|off or source NAME; prints its\n"
             "JSON answer, exit code 1 for an error answer or no studio",
     .effect = takeRemote,
     .needs = "--remote needs a command: status, start, stop, next, previous, song, record or source",
     .manual = "The studio listens on a Unix socket in $XDG_RUNTIME_DIR (or /tmp/brovana-live-UID),\n"
               "one per working folder, that only its user may open. A script may talk to it itself:\n"
               "one JSON object a line, as {\"command\":\"song\",\"text\":\"Live - Guest DJ\"},\n"
               "{\"command\":\"record\",\"on\":true} or {\"command\":\"source\",\"name\":\"mix\"};\n"
               "each is answered with one line, {\"ok\":true} or {\"ok\":false,\"error\":\"...\"}."},
    {.spelling = "--normalize",
     .argument = "MODE",
     .help = "play every track at one loudness (-16 LUFS, true peak at most -1 dBTP),\n"
             "measured in the background: off, track, or album (the tracks of an\n"
             "album tag keep their levels to one another); kept for later runs\n"
             "(default track)",
     .effect = takeNormalize,
     .needs = kNormalizeModes},
    {.spelling = "--crossfade",
     .argument = "SECONDS",
     .help = "overlap the end of each track with the start of the next for SECONDS\n"
             "(0 to 10, equal-power curves; 0 plays them one after the other); kept\n"
             "for later runs (default 0)",
     .effect = takeCrossfade,
     .needs = kCrossfadeSeconds},
    {.spelling = "--silence-level",
     .argument = "DB",
     .help = "the dead-air guard: what goes on the air below DB dBFS (-90 to -1) is\n"
             "silence; kept for later runs (default -50)",
     .effect = takeSilenceLevel,
     .needs = kSilenceLevelRange},
    {.spelling = "--silence-time",
     .argument = "SECONDS",
     .help = "silence this long (1 to 3600) is dead air: a warning in the log and the\n"
             "windows, the next track of a playlist, or the fallback playlist for a\n"
             "live source; kept for later runs (default 15)",
     .effect = takeSilenceTime,
     .needs = kSilenceTimeRange},
    {.spelling = "--fallback",
     .argument = "FILE",
     .help = "the playlist (M3U or PLS) that goes on the air while a live source is\n"
             "silent; the live source takes the air back after 3 s of sound; kept\n"
             "for later runs (\"\" for none)",
     .effect = &L::fallback,
     .needs = "--fallback needs a playlist file",
     .manual = "Each switch to the fallback playlist and back happens between whole MP3 frames, is\n"
               "logged, and is counted in the summary at the end of the log, with the silences."},
    {.spelling = "--list-dsp",
     .help = "list the DSP plug-ins of the working folder's Plugins/ and their\n"
             "modules, and exit",
     .effect = &L::listDsp},
    {.spelling = "--workdir",
     .argument = "DIR",
     .help = "working folder for logs, skins, genre.txt and the names file\n"
             "(default: $XDG_DATA_HOME/brovana-live, ~/.local/share/brovana-live)",
     .effect = &L::workdir,
     .needs = "--workdir needs a folder"},
    {.spelling = "--probe",
     .argument = "FILE...",
     .help = "print the MP3 facts and tags of each FILE as one JSON line and exit",
     .effect = &L::probe},
    {.spelling = "--help", .alias = "-h", .help = "show this text and exit", .effect = &L::help},
    {.spelling = "--version", .help = "show the version and exit", .effect = &L::version},
};

const CommandOption* findOption(const std::string& word) {
  for (const CommandOption& option : kOptions)
    if (word == option.spelling || (option.alias && word == option.alias)) return &option;
  return nullptr;
}

// The option `args[at]` on the line, with the word after it when it takes one; the complaint when
// it is not an option or that word is missing or not one it takes, empty when it was taken.
std::string takeOption(const std::vector<std::string>& args, size_t& at, CommandLine& line) {
  const CommandOption* option = findOption(args[at]);
  if (!option) return "unknown option '" + args[at] + "'";
  if (auto* flag = std::get_if<bool CommandLine::*>(&option->effect)) {
    line.*(*flag) = true;
    return {};
  }
  if (at + 1 >= args.size()) return option->needs;
  const std::string& word = args[++at];
  if (auto* text = std::get_if<std::optional<std::string> CommandLine::*>(&option->effect)) {
    line.*(*text) = word;
    return {};
  }
  const char* complaint = std::get<OptionRule>(option->effect)(line, word);
  return complaint ? complaint : "";
}

// What the whole line asks for, once every option is read: null when the options go together.
const char* mismatch(const CommandLine& o) {
  if (o.probe && o.probeFiles.empty()) return "--probe needs at least one MP3 file";
  if (o.configure && o.headless) return "--configure and --headless are separate runs";
  if (o.configure && (!o.member || !(o.password || o.passwordFile)))
    return "--configure needs --member NAME and --password PW (or --password-file FILE)";
  if (o.password && o.passwordFile) return "--password and --password-file are one or the other";
  bool stationOption = o.member || o.password || o.passwordFile || o.title || !o.genres.empty() || o.url ||
                       o.lineSpeed || o.outputBitrate;
  if (stationOption && !o.configure)
    return "--member, --password, --password-file, --title, --genre, --url, --line-speed and "
           "--output-bitrate go with --configure";
  if ((o.title && !isOneLine(*o.title)) || (o.url && !isOneLine(*o.url)) ||
      !std::all_of(o.genres.begin(), o.genres.end(), isOneLine))
    return "--title, --genre and --url take one line of text, without control characters";
  if (o.playlist && !o.headless) return "--playlist goes with --headless";
  if (o.dsp && !o.headless) return "--dsp goes with --headless";
  if (o.source && !o.headless) return "--source goes with --headless";
  if ((!o.also.empty() || !o.records.empty() || o.songFile) && !o.headless)
    return "--also, --record and --song-file go with --headless";
  if (o.recordSplitMinutes && !o.outFile) return "--record-split goes with -outfile";
  if (!o.remote.empty() && (o.headless || o.configure || o.probe))
    return "--remote talks to a running studio: it goes without --headless, --configure and --probe";
  return nullptr;
}

}  // namespace

std::optional<Source> sourceNamed(const std::string& name) {
  for (const auto& source : kSources)
    if (name == source.name) return source.source;
  return std::nullopt;
}

std::string sourceName(Source source) {
  for (const auto& known : kSources)
    if (source == known.source) return known.name;
  return "playlist";
}

std::span<const CommandOption> commandOptions() {
  return kOptions;
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  CommandLine& line = result.options;
  std::string complaint;
  for (size_t at = 0; at < args.size() && complaint.empty(); ++at) {
    const std::string& word = args[at];
    if (line.probe && (word.empty() || word[0] != '-'))
      line.probeFiles.push_back(word);
    else if (remoteWantsOperand(line))
      line.remote.push_back(word);
    else
      complaint = takeOption(args, at, line);
  }
  if (const char* wrong = complaint.empty() ? mismatch(line) : nullptr) complaint = wrong;
  if (complaint.empty() && !line.remote.empty()) remoteRequestLine(line.remote, complaint);
  if (!complaint.empty()) result.error = complaint + " (see brovana-live --help)";
  return result;
}

}  // namespace brovana
