#pragma once
// An extra server or a recording as the command line names it:
//   icecast://[USER:]PASS@HOST:PORT/MOUNT   icecasts://... (TLS)   shoutcast://PASS@HOST:PORT
//   FILE (a recording)
// each with an optional query ?codec=mp3|opus|vorbis&bitrate=N&rate=N&channels=1|2&name=...
// &tls=insecure&vbr=1. A password "@FILE" is the first line of that file, so that it never shows
// in the process list.

#include <string>

#include "audio/audio_encoder.h"
#include "net/source_client.h"

namespace brovana {

inline constexpr int kMaxExtraServers = 8;

struct StreamTarget {
  ServerAddress server;
  EncodedFormat format{Codec::Mp3, 44100, 2, 128000};
};

struct TargetParse {
  StreamTarget target;
  std::string error;  // empty when understood; else it names the part that is wrong
};

TargetParse parseServerUrl(const std::string& url);
// FILE?query: the file's path, and the format as for a server.
TargetParse parseRecording(const std::string& word);
// What the log calls the target: the URL without password and query, or the file's path.
std::string targetLabel(const ServerAddress& server);
// The URL parseServerUrl reads back as this server: user, password and name escaped, the whole
// format in the query. What the settings store for an extra server.
std::string serverUrl(const StreamTarget& target);
// "%XX" for every character a URL part cannot carry as it is.
std::string urlEscaped(const std::string& text);
// The codec's word in the query: "mp3", "opus", "vorbis".
const char* codecName(Codec codec);
// What a server is told about a stream of this format.
StreamFacts streamFacts(const EncodedFormat& format);

}  // namespace brovana
