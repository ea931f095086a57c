#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "app/command_line.h"
#include "app/configure.h"
#include "app/headless_front.h"
#include "app/probe.h"
#include "app/working_folder.h"
#include "broadcast/studio_parts.h"
#include "core/program_values.h"
#include "core/registry.h"
#include "support/fake_http_client.h"
#include "support/fake_prompts.h"
#include "support/temp_folder.h"

namespace brovana {
namespace {

using Texts = std::vector<std::string>;
constexpr const char* kHostplay = "0 OR OFF 0 100 0 0";             // a Hostplay account's bcinfo answer
constexpr const char* kGood = "0 LI OFF 0 100 0 0 127.0.0.1 8000";  // a live account's

// Beyond the defaults and -host, which every integration run takes; an alias is the next test's.
TEST(CommandLine, ValidFormsFillTheLine) {
  const struct {
    Texts args;
    std::function<bool(const CommandLine&)> holds;
  } cases[] = {
      {{"-dd1", "-quiet", "-nostats", "-outfile", "rec.mp3"},
       [](auto& o) { return o.dd1 && o.quiet && o.noStats && o.outFile == "rec.mp3"; }},
      {{"--headless", "--playlist", "a.m3u", "--source", "mic", "--device", "USB", "--dsp", "lev.so:1"},
       [](auto& o) {
         return o.headless && o.playlist == "a.m3u" && o.source == Source::Microphone && o.device == "USB" &&
                o.dsp->path == "lev.so" && o.dsp->module == 1;
       }},
      // A colon without a module number after it is part of the file name.
      {{"--headless", "--dsp", "a:b.so", "--source", "mix"},
       [](auto& o) { return o.dsp->path == "a:b.so" && o.dsp->module == 0 && o.source == Source::Mixer; }},
      // The configuring tests below read the other station options.
      {{"--configure", "--member", "dj", "--password-file", "-", "--output-bitrate", "32000"},
       [](auto& o) { return o.configure && o.passwordFile == "-" && o.outputBitrate == 32000; }},
      // The plain words after --probe are its files, wherever the other options stand.
      {{"--probe", "a.mp3", "-host", "h", "b.mp3"},
       [](auto& o) {
         return o.probe && o.probeFiles == Texts{"a.mp3", "b.mp3"} && o.host == "h";
       }},
      {{"-h", "--version", "--list-dsp", "--workdir", "/w"},
       [](auto& o) { return o.help && o.version && o.listDsp && o.workdir == "/w"; }},
      {{"--silence-level", "-90", "--silence-time", "3600", "--fallback", ""},
       [](auto& o) { return o.silenceLevel == -90 && o.silenceTime == 3600 && o.fallback == ""; }},
  };
  for (const auto& c : cases) {
    ParseResult parsed = parseCommandLine(c.args);
    EXPECT_EQ(parsed.error, "") << ::testing::PrintToString(c.args);
    EXPECT_TRUE(c.holds(parsed.options)) << ::testing::PrintToString(c.args);
  }
}

// Every option that takes a word, under each of its spellings, names itself when the line ends
// before that word.
TEST(CommandLine, AMissingWordIsNamed) {
  int checked = 0;
  for (const CommandOption& option : commandOptions()) {
    if (std::holds_alternative<bool CommandLine::*>(option.effect)) continue;
    for (const char* spelling : {option.spelling, option.alias}) {
      if (!spelling) continue;
      EXPECT_THAT(parseCommandLine({spelling}).error,
                  ::testing::AllOf(::testing::StartsWith(std::string(option.spelling) + " "),
                                   ::testing::EndsWith("(see brovana-live --help)")))
          << spelling;
      ++checked;
    }
  }
  EXPECT_GE(checked, 16);
}

TEST(CommandLine, UnknownWordsAreRefused) {
  for (const char* word : {"--frobnicate", "-x", "", "night.m3u", "--HELP", "--head", "-help", "--host=h"})
    EXPECT_EQ(parseCommandLine({"-dd1", word, "--help"}).error,
              "unknown option '" + std::string(word) + "' (see brovana-live --help)");
}

TEST(CommandLine, MistakesSayWhatIsWrong) {
  const std::pair<Texts, const char*> cases[] = {
      {{"--configure", "--member", "dj"}, "--configure needs --member NAME and --password PW"},
      {{"--member", "dj", "--password", "pw"}, "go with --configure"},
      {{"--configure", "--member", "a", "--password", "b", "--password-file", "-"}, "one or the other"},
      {{"--playlist", "a.m3u"}, "--playlist goes with --headless"},
      {{"--headless", "--source", "radio"}, "--source is one of playlist, line, mic, cd or mix"},
      {{"--headless", "--source", "line", "--source", "radio"}, "--source is one of"},
      {{"--source", "line"}, "--source goes with --headless"},
      {{"--dsp", "a.so"}, "--dsp goes with --headless"},
      {{"--headless", "--dsp", ":1"}, "--dsp needs a plug-in library"},
      {{"--probe"}, "--probe needs at least one MP3 file"},
      {{"--silence-level", "-0.5"}, "--silence-level takes dBFS from -90 to -1"},
      {{"--silence-time", "5s"}, "--silence-time takes seconds from 1 to 3600"},
      {{"--configure", "--headless", "--member", "a", "--password", "b"}, "separate runs"},
      {{"--configure", "--member", "a", "--password", "b", "--line-speed", "64000"},
       "--line-speed is one of"},
      {{"--configure", "--member", "a", "--password", "b", "--output-bitrate", "32k"},
       "--output-bitrate is one of"},
      {{"--configure", "--member", "a", "--password", "b", "--genre", "1", "--genre", "2", "--genre", "3",
        "--genre", "4"},
       "at most three times"},
      {{"--configure", "--member", "a", "--password", "b", "--title", "Owls\r\nicy-pub: 0"},
       "one line of text"},
      {{"--configure", "--member", "a", "--password", "b", "--url", "a.example\t"}, "one line of text"}};
  for (const auto& [args, says] : cases)
    EXPECT_THAT(parseCommandLine(args).error,
                ::testing::AllOf(::testing::HasSubstr(says), ::testing::HasSubstr("--help")))
        << ::testing::PrintToString(args);
}

// Extra servers and recordings: what each URL fills in, or the part of it that is wrong (never
// with the password in the complaint).
TEST(CommandLine, ServerUrlsFillTheTargetOrNameTheWrongPart) {
  test::TempFolder scratch;
  scratch.write("pw", "from file\nsecond line\n");
  const std::string pwFile = scratch.file("pw");
  using Check = std::function<bool(const StreamTarget&)>;
  const struct {
    std::string url;
    std::string error;  // empty: taken, and `holds` holds
    Check holds = nullptr;
  } cases[] = {
      {"icecast://dj:s%40cret@radio.example:8000/live.mp3?bitrate=320&name=Night%20Owls", "",
       [](auto& t) {
         return t.server.user == "dj" && t.server.password == "s@cret" && t.server.host == "radio.example" &&
                t.server.port == 8000 && t.server.mount == "/live.mp3" && t.server.name == "Night Owls" &&
                t.format == EncodedFormat{Codec::Mp3, 44100, 2, 320000};
       }},
      {"icecasts://pw@h:8443/o?codec=opus&bitrate=96&channels=1&tls=insecure", "",
       [](auto& t) {
         return t.server.tls && t.server.tlsInsecure && t.server.user == "source" &&
                t.format == EncodedFormat{Codec::Opus, 48000, 1, 96000};
       }},
      {"shoutcast://@" + pwFile + "@h:8000?codec=vorbis&rate=48000", "",
       [](auto& t) {
         return t.server.protocol == ServerProtocol::Shoutcast && t.server.password == "from file" &&
                t.format == EncodedFormat{Codec::Vorbis, 48000, 2, 128000};
       }},
      {"icecast://pw@h:1/m?vbr=1&bitrate=192000", "",
       [](auto& t) { return t.format.vbr && t.format.bitrate == 192000; }},
      {"http://pw@h:8000/m", "the scheme is"},
      {"icecast://h:8000/m", "the password is missing"},
      {"icecast://secret@h/m", "the host and port are missing"},
      {"icecast://secret@h:99999/m", "the port \"99999\""},
      {"icecast://secret@h:8000", "the mount is missing"},
      {"shoutcast://secret@h:8000/m", "a shoutcast server has no mount"},
      {"icecast://@/nonexistent/pw@h:8000/m", "the password file /nonexistent/pw cannot be read"},
      {"icecast://secret@h:8000/m?codec=aac", "codec is mp3, opus or vorbis"},
      {"icecast://secret@h:8000/m?bitrate=fast", "bitrate is in kbit/s"},
      {"icecast://secret@h:8000/m?rate=22050", "rate is 44100 or 48000"},
      {"icecast://secret@h:8000/m?codec=opus&rate=44100", "Opus streams at rate 48000 only"},
      {"icecast://secret@h:8000/m?channels=6", "channels is 1 or 2"},
      {"icecast://secret@h:8000/m?codec=vorbis&vbr=1", "vbr is for mp3 only"},
      {"icecast://secret@h:8000/m?tls=insecure", "tls=insecure needs icecasts://"},
      {"icecast://secret@h:8000/m?colour=red", "unknown query part \"colour\""},
      {"icecast://secret@h:8000/m?name", "has no value"},
  };
  for (const auto& c : cases) {
    ParseResult parsed = parseCommandLine({"--headless", "--also", "icecast://a@b:1/c", "--also", c.url});
    if (c.error.empty()) {
      ASSERT_EQ(parsed.error, "") << c.url;
      ASSERT_EQ(parsed.options.also.size(), 2u);
      EXPECT_TRUE(c.holds(parsed.options.also[1])) << c.url;
    } else {
      EXPECT_THAT(parsed.error,
                  ::testing::AllOf(::testing::StartsWith("--also number 2: "), ::testing::HasSubstr(c.error),
                                   ::testing::Not(::testing::HasSubstr("secret"))))
          << c.url;
    }
  }
  ParseResult recording = parseCommandLine({"--headless", "--record", "night.ogg?codec=vorbis&channels=1"});
  ASSERT_EQ(recording.error, "");
  EXPECT_EQ(recording.options.records.at(0).server.mount, "night.ogg");
  EXPECT_EQ(recording.options.records.at(0).format.channels, 1);
  Texts nine = {"--headless"};
  for (int i = 0; i < 9; ++i) nine.insert(nine.end(), {"--also", "icecast://p@h:1/m" + std::to_string(i)});
  EXPECT_THAT(parseCommandLine(nine).error, ::testing::HasSubstr("at most eight times"));
  EXPECT_THAT(parseCommandLine({"--also", "icecast://p@h:1/m"}).error,
              ::testing::HasSubstr("go with --headless"));
}

// The help and the man page are made from the option table: each names every option, the man page
// with its dashes escaped, and the built man page holds the section made for it.
TEST(CommandLine, EveryOptionIsInTheHelpAndTheManPage) {
  std::ifstream file(BROVANA_MAN_PAGE);
  std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(page, ::testing::HasSubstr(manualOptions()));
  for (const CommandOption& option : commandOptions()) {
    std::string escaped;
    for (const char* c = option.spelling; *c; ++c) escaped += *c == '-' ? "\\-" : std::string(1, *c);
    EXPECT_THAT(helpText(), ::testing::HasSubstr(std::string(" ") + option.spelling)) << option.spelling;
    EXPECT_THAT(manualOptions(), ::testing::HasSubstr("\\fB" + escaped)) << option.spelling;
  }
}

// Configuring with the arguments over the stored "name=value;..." settings, with the service's
// bcinfo answer, netcast result and livelogin answer.
struct Configured {
  Configured(Texts args, const std::string& before = "", const std::string& bcinfo = kGood,
             const std::string& netcast = "0", const std::string& livelogin = "0 SESSION1") {
    for (const auto& [name, value] : pairs(before)) registry.create(profileKeyPath())->set(name, value);
    http.answer("/cgi-bin/livelogin.cgi", livelogin);
    http.answer("/cgi-bin/bcinfo.cgi", bcinfo);
    http.answer("/cgi-bin/netcast.cgi", netcast);
    programValues().setRegistry(&registry);
    args.insert(args.begin(), "--configure");
    code = runConfigure(parseCommandLine(args).options, "127.0.0.1:9", registry, http, prompts, "memory");
    programValues().setRegistry(nullptr);
  }
  static std::map<std::string, std::string> pairs(const std::string& text) {
    std::map<std::string, std::string> out;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find(';', at), text.size());
      size_t is = text.find('=', at);
      out[text.substr(at, is - at)] = text.substr(is + 1, end - is - 1);
    }
    return out;
  }
  bool asked(const std::string& request) const {
    Texts paths = http.paths();
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& p) { return p.starts_with(request); });
  }
  std::optional<std::string> stored(const std::string& name) {
    auto key = registry.open(profileKeyPath());
    return key ? key->query(name) : std::nullopt;
  }

  MemoryRegistry registry;
  test::FakeHttpClient http;
  test::FakePrompts prompts;
  int code = -1;
};

TEST(ConfigureTest, AnAcceptedAccountIsStoredWithTheStationOverWhatWasThere) {
  const std::string old =
      "message=Old show;playlist=/m/old.m3u;sessionID=7;genre=Blues;randomize=1;url=http://o.example/";
  test::TempFolder folder;
  folder.write("pw.txt", "pw2\r\nsecond line\n");
  const std::tuple<Texts, std::string, std::string> cases[] = {
      // The highest output a 56K line allows; configuring is not a run of the studio.
      {{"--member", "dj", "--password", "pw", "--title", "Night show", "--genre", "Jazz", "--genre", "Blues",
        "--url", "night.example", "--line-speed", "56000"},
       "",
       "username=dj;pass=pw;message=Night show;genre=Jazz;genre1=Blues;genre2= ;url=http://night.example;"
       "bitrate=56000;output_bitrate=32000;sessionID=0;host=127.0.0.1"},
      {{"--member", "dj", "--password", "new"}, old, old + ";pass=new"},  // what is not named is kept
      {{"--member", "dj", "--password-file", folder.file("pw.txt")}, "", "pass=pw2"},  // its first line
  };
  for (const auto& [args, before, after] : cases) {
    Configured run(args, before);
    EXPECT_EQ(run.code, 0);
    for (const auto& [name, value] : Configured::pairs(after)) EXPECT_EQ(run.stored(name), value) << name;
    EXPECT_TRUE(run.asked("/cgi-bin/bcinfo.cgi?membername=dj&password=" + run.stored("pass").value_or("")))
        << "the account is checked";
    EXPECT_TRUE(run.prompts.boxTexts().empty());
  }
  // A Hostplay account is switched to live, after asking.
  Configured hostplay({"--member", "dj", "--password", "pw"}, "", kHostplay);
  EXPECT_EQ(hostplay.prompts.questions().at(0).text,
            "This account, dj, is currently set up for Hostplay. Do you want switch this to broadcast Live?");
  EXPECT_TRUE(hostplay.code == 0 && hostplay.asked("/cgi-bin/netcast.cgi?stream=live"));
  EXPECT_EQ(hostplay.stored("username"), "dj");
  // The switch is one flag for the run; put it back for the tests that follow.
  WebService(hostplay.http, "127.0.0.1:9").netcastSwitch("dj", "pw", StationMode::Hostplay, 0);
}

TEST(ConfigureTest, RefusalsStoreNothing) {
  const struct {
    Texts args;
    const char* message;
    const char* bcinfo = kGood;
    const char* netcast = "0";
    const char* livelogin = "0 SESSION1";
  } cases[] = {
      {{"--member", "<put your username here>", "--password", "pw"}, "enter a valid username"},
      {{"--member", "dj", "--password", ""}, "You need to enter a password"},
      {{"--member", "dj", "--password-file", "/nonexistent/pw"}, "read the password from /nonexistent"},
      {{"--member", "dj", "--password", "pw", "--line-speed", "28800", "--output-bitrate", "56000"},
       "A line speed of 28800 bps carries at most 16000 bps"},
      {{"--member", "dj", "--password", "wrong"}, "did not accept this member name and password", "-2"},
      {{"--member", "dj", "--password", "pw"}, "unable to change your account", kHostplay, "refused"},
      // The account check takes the pair, the live log-in does not.
      {{"--member", "dj", "--password", "pw"},
       "refused the live log-in of dj",
       kGood,
       "0",
       "-1 login refused"},
  };
  for (const auto& c : cases) {
    Configured run(c.args, "", c.bcinfo, c.netcast, c.livelogin);
    EXPECT_EQ(run.code, 1) << c.message;
    EXPECT_THAT(run.prompts.boxTexts(), ::testing::Contains(::testing::HasSubstr(c.message)));
    EXPECT_FALSE(run.registry.open(profileKeyPath())) << c.message;
  }
}

// One studio per working folder and per settings file, the first one named; a refusal holds
// nothing, and a lock file left by a studio that was killed (the system dropped its lock) is taken.
TEST(StudioLock, ASecondStudioOnEitherFolderIsRefused) {
  test::TempFolder folder;
  folder.write("work/brovana-live.lock", "999999\n");
  folder.write("other/x", "");
  const std::string work = folder.file("work"), other = folder.file("other");
  const std::string settings = folder.file("settings.ini");
  std::string error;
  auto first = std::make_unique<StudioLock>();
  ASSERT_TRUE(first->take(work, settings, error)) << error;
  EXPECT_EQ(folder.read("work/brovana-live.lock"), std::to_string(getpid()) + "\n");
  const std::string held = "another brovana-live (process " + std::to_string(getpid()) + ") is running on ";
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {work, folder.file("own.ini"),
       held + "the working folder " + work +
           "; stop that one first, or give this one another with --workdir DIR"},
      {other, settings,
       held + "the settings " + settings + "; stop that one first, or give this one other settings with " +
           "XDG_CONFIG_HOME"},
      {other, folder.file("gone/settings.ini"),
       "cannot make the lock file " + folder.file("gone/settings.ini.studio.lock") +
           " (No such file or directory); give this one other settings with XDG_CONFIG_HOME"},
  };
  for (const auto& [workdir, settingsFile, message] : cases) {
    StudioLock second;
    EXPECT_FALSE(second.take(workdir, settingsFile, error));
    EXPECT_EQ(error, message);
  }
  StudioLock beside;
  EXPECT_TRUE(beside.take(other, folder.file("own.ini"), error)) << "the refusals held nothing";
  first.reset();
  EXPECT_TRUE(StudioLock().take(work, settings, error)) << "the first studio has ended";
}

// Each question of the studio gets the answer that keeps the station on the air, but a server
// that stays unreachable is given up after three restarts.
TEST(HeadlessPrompts, AnswersKeepTheStationOnTheAirWithinLimits) {
  const std::pair<const char*, bool> cases[] = {
      {"Do you already have an account on Zelvora?", false},
      {"A new version of Brovana-Live is available. Would you like to upgrade now?", false},
      {"This account, dj, is currently set up for Hostplay. Do you want switch this to broadcast Live?",
       true},
      {"Do you want to start broadcasting your previous playlist, /music/night.m3u?", true},
  };
  for (auto [question, yes] : cases) EXPECT_EQ(HeadlessPrompts::answerFor(question), yes) << question;
  HeadlessPrompts prompts;
  Question restart{"Unable to connect to your Zelvora server, restart and try again?", "Brovana-Live",
                   "Restart", "Exit"};
  for (int i = 0; i < HeadlessPrompts::kRestartsOffered; ++i) EXPECT_TRUE(prompts.ask(restart)) << i;
  EXPECT_FALSE(prompts.ask(restart));
}

TEST(Probe, JsonStringsAreEscapedAndAlwaysUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\"\\\t\n\0\x7f", 6), R"("\"\\\t\n\u0000\u007f")"},
      {"\xE2\x82\xAC Caf\xE9 \xC0\x80",
       "\"\xE2\x82\xAC Caf\xC3\xA9 \xC3\x80\xC2\x80\""},  // UTF-8, Latin-1, overlong
      {"\xED\xA0\x80 end\xE2\x82", "\"\xC3\xAD\xC2\xA0\xC2\x80 end\xC3\xA2\xC2\x82\""},  // surrogate, cut off
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(jsonQuote(text), quoted) << text;
}

}  // namespace
}  // namespace brovana
