// The readers and the fallback. A reader (lister, viewer, searcher, checksum, comparer, compiler
// reading its sources, the shell's own builtins) reads the paths it is given; what its row names
// as written (`gcc -o FILE`, `tree -o FILE`) it writes. A call no check knows is given each path
// it names (an operand, an option's value, NAME=VALUE, a glob that may climb out, an expansion
// nobody knows) in a use nobody named, and works in its folder: the policy asks for any of them
// outside the working folder.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "services/command_safety/option_words.h"
#include "services/command_safety/policy.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A program known to only read the paths it is given, but for the values of `writes`
// (blank-separated options whose value it writes; "2": its second operand, counted past the
// values of its short options `values`; "$": its last word, after the files it reads) and of
// `runs` (options whose value is a program it runs on each file it reads, as `rg --pre` does).
struct Reader {
  std::string_view names;
  std::string_view writes = {};
  std::string_view values = {};
  std::string_view runs = {};
};

constexpr auto kReaders = std::to_array<Reader>({
    // Listers and finders.
    {"find", "-fprint -fprint0 -fprintf -fls"},
    {"ls dir vdir exa eza lsd du df stat file realpath readlink namei basename dirname "
     "fd fdfind locate mlocate plocate which whereis type hash lsof lsblk blkid findmnt "
     "mountpoint getent pathchk wc getfacl lsattr getcap getfattr tokei"},
    // What files hold: their format, symbols, sections, tags and media streams.
    {"ldd nm objdump readelf otool size strings llvm-nm llvm-objdump llvm-readelf llvm-readobj "
     "llvm-size llvm-dwarfdump dwarfdump addr2line c++filt mediainfo pdfinfo pdffonts identify "
     "tiffinfo pngcheck jpeginfo zipinfo h5ls h5dump ncdump"},
    {"ffprobe", "-o"},
    {"cloc", "--out --report-file --sql"},
    {"scc", "-o --output"},
    // Converters: what they read, and the file they write.
    // (Those that write beside the file they read when no output is named, as pdftotext and
    // inkscape do, or whose output is not their last word, as ffmpeg's and sox's, are not here.)
    {"pandoc", "-o --output --extract-media --log"},
    {"convert", "$ -write"},
    {"wkhtmltopdf", "$"},
    {"rsvg-convert cwebp dwebp", "-o --output"},
    // Viewers, and the editors a person works in.
    {"cat tac more most head tail bat batcat nl od hexdump hd hexyl column cut paste join comm "
     "expand unexpand fold fmt pr rev tr jq csvlook glow mdcat man diffstat zcat zless zmore "
     "zgrep zegrep bzcat bzless bzgrep xzcat xzless xzgrep lzcat zstdcat lz4cat nano micro pico "
     "joe mcedit code subl gedit kate"},
    {"less", "-o -O --log-file --LOG-FILE"},
    {"xmllint", "--output"},
    {"info", "-o --output"},
    {"pygmentize", "-o"},
    {"xxd", "2", "cglosn"},
    {"tree", "-o"},
    // Searchers; ripgrep's preprocessor runs on each file it searches.
    {"grep egrep fgrep ag ack ack-grep sift ugrep"},
    {"rg", {}, {}, "--pre"},
    // Checksums.
    {"md5sum sha1sum sha224sum sha256sum sha384sum sha512sum b2sum b3sum cksum sum shasum md5 "
     "sha256 xxhsum crc32"},
    // Comparers.
    {"diff cmp colordiff diff3 delta difft icdiff wdiff dwdiff"},
    {"sdiff", "-o --output"},
    // Compilers and linkers read their sources, include and library folders.
    {"gcc g++ cc c++ clang clang++ gfortran nvcc swiftc ld ld.lld ld.gold lld tcc icc icx "
     "icpx",
     "-o -MF -MJ --output"},
    {"rustc", "-o --out-dir"},
    {"javac kotlinc scalac", "-d -s -h"},
    {"tsc", "--outDir --outFile --declarationDir --tsBuildInfoFile"},
    {"ghc", "-o -outputdir -odir -hidir"},
    // The shell's builtins and the programs that print what they are told or about the machine.
    {"echo printf test [ true false : export set unset read sleep wait pwd exit return shift "
     "alias unalias local declare typeset readonly let ulimit umask history jobs fg bg disown "
     "getopts times builtin caller dirs help shopt enable compgen complete mapfile readarray "
     "seq yes whoami id groups uname tty nproc arch locale getconf expr bc factor cal uptime w "
     "who last free ps top htop pgrep pidof lscpu lsusb lspci lsmod vmstat iostat mpstat "
     "printenv ping ping6 traceroute tracepath mtr dig nslookup host whois ss netstat"},
});

const Reader* find_reader(std::string_view name) {
  static const std::unordered_map<std::string_view, const Reader*> kIndex = [] {
    std::unordered_map<std::string_view, const Reader*> index;
    for (const Reader& reader : kReaders) {
      for (std::size_t at = 0; at < reader.names.size();) {
        const std::size_t end = std::min(reader.names.find(' ', at), reader.names.size());
        index.emplace(reader.names.substr(at, end - at), &reader);
        at = end + 1;
      }
    }
    return index;
  }();
  const auto it = kIndex.find(name);
  return it == kIndex.end() ? nullptr : it->second;
}

// Versioned compilers (`gcc-13`, `clang++-17`) under their family's name.
std::string compiler_family(std::string_view name) {
  std::string lower = text::to_ascii_lower(name);
  const std::size_t dash = lower.rfind('-');
  if (dash != std::string::npos && dash + 1 < lower.size() &&
      lower.find_first_not_of("0123456789.", dash + 1) == std::string::npos) {
    lower.resize(dash);
  }
  return lower;
}

// The word a path may hide in: the value of `--name=VALUE`, of NAME=VALUE, or of a short
// option with its value attached (`-o/etc/x`, `-I../include`); else the word itself.
ShellWord path_part(const ShellWord& word) {
  const std::string_view value = word.value;
  const auto tail = [&](std::size_t from) {
    return ShellWord{word.raw, std::string(value.substr(from)), word.expands, word.pattern};
  };
  const std::size_t equals = value.find('=');
  if (value.starts_with('-') && equals != std::string_view::npos) return tail(equals + 1);
  if (value.starts_with('-') && value.size() > 2 && value[1] != '-' &&
      (value[2] == '/' || value[2] == '~' || value.substr(2).starts_with(".."))) {
    return tail(2);
  }
  if (!value.starts_with('-') && equals != std::string_view::npos &&
      value.substr(0, equals).find('/') == std::string_view::npos) {
    return tail(equals + 1);
  }
  return word;
}

// The path `word`, a word a program is given, may name, or none: an address (`https://…`,
// `host:path`) names none on this machine, nor does an option; an expansion that the shell makes
// up may name any.
std::optional<ShellWord> named_path(const ShellWord& word) {
  ShellWord part = path_part(word);
  const std::string_view value = part.value;
  if (value.empty() || value == "-") return std::nullopt;
  if (value.find("://") != std::string_view::npos) return std::nullopt;
  if (!part.expands && names_another_host(value) && value.find(':') > 1) return std::nullopt;
  if (!part.expands && !part.pattern && value.starts_with('-')) return std::nullopt;
  return part;
}

// `sudo`, `doas`, `pkexec` or `run0` among the words before a program.
bool runs_as_root(std::span<const ShellWord> prefix) {
  return std::any_of(prefix.begin(), prefix.end(),
                     [](const ShellWord& word) { return runs_as_owner(program_name(word.value)); });
}

}  // namespace

bool names_one(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find(' ', at), names.size());
    if (names.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

bool of_family(std::string_view name, std::string_view family) {
  return name.starts_with(family) &&
         name.find_first_not_of("0123456789.", family.size()) == std::string_view::npos;
}

std::vector<std::string_view> split_list(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

const ShellWord* first_path_outside(std::span<const ShellWord> words, const CheckContext& context) {
  const auto it = std::find_if(words.begin(), words.end(), [&](const ShellWord& word) {
    const std::optional<ShellWord> path = named_path(word);
    return path &&
           lands_outside(spot_of(*path, context, true), EffectKind::kUnknown, context.place);
  });
  return it == words.end() ? nullptr : &*it;
}

Effects named_paths(EffectKind kind, std::string_view name, std::span<const ShellWord> words,
                    const CheckContext& context) {
  Effects effects;
  for (const ShellWord& word : words) {
    const std::optional<ShellWord> path = named_path(word);
    if (!path) continue;
    if (kind == EffectKind::kReads) {  // never asks, wherever it lands
      effects.push_back(effect(kind, EffectClass::kOutsidePath, {}));
      continue;
    }
    effects.push_back(path_effect(kind, spot_of(*path, context, true), EffectClass::kOutsidePath,
                                  std::string(name) + " " + word.raw));
  }
  return effects;
}

// What the programs named by `reader`'s `runs` options do, each started on every file the call
// reads (all its operands, the folder it works in when it names none but a pattern), as work
// handed on to them.
Effects preprocessor_effects(const Reader& reader, const ProgramCall& call) {
  const std::vector<ShellWord> programs = named_option_values(reader.runs, call.args);
  if (programs.empty()) return {};
  std::vector<std::string> files;
  for (const ShellWord* file : operands(call.args, reader.values)) files.push_back(file->value);
  if (files.size() < 2) files.emplace_back(".");
  const CheckContext nested = call.context.nested();
  Effects effects;
  for (const ShellWord& program : programs) {
    for (const std::string& file : files) {
      const std::string line = shell_quoted(program.value) + " " + shell_quoted(file);
      append(effects, for_reason(EffectClass::kHandedOn, line_effects(line, nested)));
    }
  }
  return effects;
}

Report reader_effects(const ProgramCall& call) {
  const std::string name = compiler_family(call.name);
  const Reader* reader = find_reader(name);
  if (reader == nullptr) return not_known();
  Effects effects = named_paths(EffectKind::kReads, call.name, call.args, call.context);
  append(effects,
         named_paths(EffectKind::kWrites, call.name,
                     named_option_values(reader->writes, call.args, reader->values), call.context));
  append(effects, preprocessor_effects(*reader, call));
  return known(std::move(effects));
}

Effects unknown_program_effects(const ProgramCall& call) {
  Effects effects = call.acts_in();
  append(effects, named_paths(EffectKind::kUnknown, call.name, call.args, call.context));
  // Run as the machine's owner, a program nobody knows may change anything.
  if (runs_as_root(call.prefix)) {
    effects.push_back(call.does(EffectKind::kChangesSystem, EffectClass::kSystem));
  }
  return effects;
}

}  // namespace quenlow::services::command_safety
