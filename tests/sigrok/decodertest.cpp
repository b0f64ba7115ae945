// A protocol decoder's tests in sigrok-test's form, run on libsigrokdecode
// itself: each decoder's test.conf (its "test", "protocol-decoder",
// "stack", "input" and "output" lines), its captures in the .sr files the
// inputs name, and its reference outputs, compared line for line in the
// form sigrok-test's runner writes them:
//   annotation: "<ss>-<es> <decoder>: <class>: "<text>" "<text>"..."
//   python:     "<ss>-<es> <decoder>: <repr of the object>"
// sigrok-test itself is not packaged for Debian; its runner is not used.
// libsigrok reads the captures: sigrok-cli gives their sample rate and
// their samples.
//
// Usage: decodertest [--fix] TESTS DUMPS DECODER...
//   TESTS   the folder of DECODER/test.conf and the references
//   DUMPS   the folder the inputs are named from
//   --fix   write each output that differs as its reference instead
#include <Python.h>

#include <libsigrokdecode/libsigrokdecode.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Channels pair a decoder's channel name with a bit number in the samples. Option values stay text
// until optionvalue picks their type.
struct Decoder {
  std::string name;
  std::vector<std::pair<std::string, int>> channels;
  std::vector<std::pair<std::string, std::string>> options;
};
// An empty cls takes every annotation class; match is the reference's file name.
struct Output {
  std::string decoder, type, cls, match;
};
struct Test {
  std::string name, input;
  std::vector<Decoder> decoders;  // in stacking order
  std::vector<Output> outputs;
};

// Splits on white space with no quoting, so no name or value in test.conf can hold a space. A
// blank line gives an empty vector, which parse tests before it looks at f[0].
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// test.conf as sigrok-test reads it. False, with the line, for one it
// would refuse.
bool parse(const std::string& path, std::vector<Test>& tests, std::string& problem) {
  std::ifstream in(path);
  if (!in) {
    problem = path + ": cannot be read";
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = words(line);
    if (f.empty() || f[0][0] == '#') continue;
    // Set ahead of the checks, so that each bare return false in this loop already carries the
    // offending line.
    problem = path + ": cannot parse '" + line + "'";
    if (f[0] == "test") {
      if (f.size() != 2) return false;
      tests.push_back({f[1], "", {}, {}});
      continue;
    }
    if (tests.empty()) return false;
    Test& t = tests.back();
    if (f[0] == "protocol-decoder") {
      // The keyword and the decoder's id are followed by pairs, so the count is even:
      // "protocol-decoder x channel clk=0" has four words. Output lines have one fixed word more,
      // the type, and so an odd count.
      if (f.size() < 2 || f.size() % 2 != 0) return false;
      Decoder d{f[1], {}, {}};
      for (size_t i = 2; i < f.size(); i += 2) {
        size_t eq = f[i + 1].find('=');
        if (eq == std::string::npos) return false;
        // The split is at the first equals sign, so "a=b=c" gives the key a and the value b=c.
        std::string key = f[i + 1].substr(0, eq), value = f[i + 1].substr(eq + 1);
        if (f[i] == "channel") {
          // Refuses a sign, a letter or an empty value, which atoi would not report.
          if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
          d.channels.push_back({key, std::atoi(value.c_str())});
        } else if (f[i] == "option") {
          d.options.push_back({key, value});
        } else {
          return false;
        }
      }
      t.decoders.push_back(d);
    } else if (f[0] == "stack") {
      // The decoders stack in the order given; the line names that order.
      if (f.size() < 3 || f.size() - 1 != t.decoders.size()) return false;
      // Word 0 is the keyword, so word i names decoder i - 1. The comparison is with the decoders
      // read so far, so this line has to follow theirs.
      for (size_t i = 1; i < f.size(); ++i)
        if (f[i] != t.decoders[i - 1].name) return false;
    } else if (f[0] == "input") {
      if (f.size() != 2) return false;
      t.input = f[1];
    } else if (f[0] == "output") {
      if (f.size() < 3 || f.size() % 2 != 1) return false;
      Output o{f[1], f[2], "", ""};
      for (size_t i = 3; i < f.size(); i += 2) {
        if (f[i] == "class") o.cls = f[i + 1];
        else if (f[i] == "match") o.match = f[i + 1];
        else return false;
      }
      if (o.match.empty()) return false;
      t.outputs.push_back(o);
    } else {
      return false;
    }
  }
  // Completeness can be judged only after the last line, as a test goes on until the next "test"
  // line or the end of the file.
  for (const Test& t : tests) {
    problem = path + ": test " + t.name + " has no decoder, input or output";
    if (t.decoders.empty() || t.input.empty() || t.outputs.empty()) return false;
  }
  return true;
}

// What a program writes on stdout; false when it fails.
bool capture(const std::vector<std::string>& args, std::string& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; the parent sees 127 and returns false. _exit leaves alone
    // the stdio buffers copied by the fork, which exit would write a second time.
    _exit(127);
  }
  // While the parent held a write end open, the read below would never see the end of the output.
  close(pipefd[1]);
  char buffer[65536];
  // The pipe is emptied before waitpid: a program that writes more than the pipe holds would
  // otherwise block while the parent waits for it.
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, size_t(n));
  }
  close(pipefd[0]);
  int status;
  // A failed fork is noticed only here. The read loop has then ended at once, because no write end
  // was left open.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Samples are raw bytes, unitsize of them to a sample. The zeros mean "not found" to load.
struct Capture {
  uint64_t samplerate = 0, unitsize = 0;
  std::string samples;
};

bool load(const std::string& path, Capture& c, std::string& problem) {
  std::string shown;
  if (!capture({"sigrok-cli", "-i", path, "--show"}, shown) || !capture({"sigrok-cli", "-i", path, "-O", "binary"}, c.samples)) {
    problem = "sigrok-cli cannot read " + path;
    return false;
  }
  std::istringstream in(shown);
  for (std::string line; std::getline(in, line);) {
    // 12 and 16 are the lengths of the two prefixes; strtoull stops at the first character after
    // the digits.
    if (line.rfind("Samplerate: ", 0) == 0) c.samplerate = std::strtoull(line.c_str() + 12, nullptr, 10);
    if (line.rfind("Logic unitsize: ", 0) == 0) c.unitsize = std::strtoull(line.c_str() + 16, nullptr, 10);
  }
  // The test for a zero unit size comes before the remainder, which would otherwise divide by
  // zero. Seven bytes at two to a sample are refused as a broken sample.
  if (!c.samplerate || !c.unitsize || c.samples.size() % c.unitsize != 0) {
    problem = path + ": no sample rate, unit size or whole samples in what sigrok-cli shows";
    return false;
  }
  return true;
}

// What libsigrokdecode logs as an error or a warning: a decoder's exception
// among them. Any of it fails the output, as it fails sigrok-test's.
std::string LOGGED;
int logged(void*, int level, const char* format, va_list args) {
  // Levels grow with verbosity, so anything above a warning is information or debugging and is
  // dropped.
  if (level > SRD_LOG_WARN) return SRD_OK;
  char text[4096];
  std::vsnprintf(text, sizeof text, format, args);
  LOGGED += std::string(text) + "\n";
  return SRD_OK;
}

// The outputs of one decoder, named by its id as sigrok-test's references
// name it (libsigrokdecode 0.5.3 names the instance pic_icsp-1).
struct Sink {
  // decode fills in the decoder and class to keep; the callbacks append the lines that pass, in
  // the order they arrive.
  std::string decoder, cls;
  std::string lines;
};

void annotation(srd_proto_data* p, void* data) {
  auto* sink = static_cast<Sink*>(data);
  // The callback is registered for an output type, not for a decoder, so the other decoders of the
  // stack come through here too.
  if (sink->decoder != p->pdo->di->decoder->id) return;
  auto* a = static_cast<srd_proto_data_annotation*>(p->data);
  // The annotation carries only the index of its class; the decoder's list gives the strings for
  // it, the class id first.
  auto** names = static_cast<char**>(g_slist_nth_data(p->pdo->di->decoder->annotations, guint(a->ann_class)));
  if (!sink->cls.empty() && sink->cls != names[0]) return;
  std::string line = std::to_string(p->start_sample) + "-" + std::to_string(p->end_sample) + " " +
                     p->pdo->di->decoder->id + ": " + names[0] + ":";
  // The texts are alternative wordings of one annotation, ended by a null pointer. All go on the
  // same line.
  for (char** t = a->ann_text; *t; ++t) line += std::string(" \"") + *t + "\"";
  sink->lines += line + "\n";
}

// Called with the interpreter's lock held: the decoder's put() calls it.
void python(srd_proto_data* p, void* data) {
  auto* sink = static_cast<Sink*>(data);
  if (sink->decoder != p->pdo->di->decoder->id) return;
  PyObject* repr = PyObject_Repr(static_cast<PyObject*>(p->data));
  // The text belongs to repr, so repr is released only after the line has been built. An object
  // without a usable repr is written as "?".
  const char* text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
  sink->lines += std::to_string(p->start_sample) + "-" + std::to_string(p->end_sample) + " " +
                 p->pdo->di->decoder->id + ": " + (text ? text : "?") + "\n";
  Py_XDECREF(repr);
}

// Either branch returns a floating reference, which decode sinks when it puts the value in its
// table.
GVariant* optionvalue(const std::string& value) {
  // As sigrok-test: a value of digits alone is a number.
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
    return g_variant_new_int64(std::strtoll(value.c_str(), nullptr, 10));
  // An empty value, "-5" and "1.5" all end here, as each fails the test for digits alone.
  return g_variant_new_string(value.c_str());
}

// One output of a test: its lines, or false with the problem.
bool decode(const Test& t, const Output& o, const Capture& c, std::string& lines, std::string& problem) {
  int type = o.type == "annotation" ? SRD_OUTPUT_ANN : o.type == "python" ? SRD_OUTPUT_PYTHON : -1;
  if (type < 0) {
    problem = "output type " + o.type + " is not one this runner compares (annotation, python)";
    return false;
  }
  srd_session* session = nullptr;
  if (srd_session_new(&session) != SRD_OK) {
    problem = "no decoding session";
    return false;
  }
  // The session keeps this local's address, so it must outlive the session. From here on failures
  // break out of the loop instead of returning, and every path reaches the destroy call.
  Sink sink{o.decoder, o.cls, ""};
  srd_pd_output_callback_add(session, type, type == SRD_OUTPUT_ANN ? annotation : python, &sink);
  srd_decoder_inst* previous = nullptr;
  bool ok = true;
  // Messages from an earlier output must not fail this one.
  LOGGED.clear();
  for (const Decoder& d : t.decoders) {
    if (srd_decoder_load(d.name.c_str()) != SRD_OK) {
      problem = "decoder " + d.name + " cannot be loaded";
      ok = false;
      break;
    }
    // Checked only for the decoder whose output is wanted. A misspelt class would otherwise match
    // no annotation and look like a decoder that found nothing.
    if (!o.cls.empty() && d.name == o.decoder) {
      srd_decoder* dec = srd_decoder_get_by_id(d.name.c_str());
      bool known = false;
      for (GSList* l = dec->annotations; l; l = l->next) known |= o.cls == static_cast<char**>(l->data)[0];
      if (!known) {
        problem = "decoder " + d.name + " has no annotation class " + o.cls;
        ok = false;
        break;
      }
    }
    // The table owns its keys and values, hence the duplicated strings and the sunk references;
    // destroying it releases both.
    GHashTable* options = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_variant_unref);
    for (const auto& [key, value] : d.options)
      g_hash_table_insert(options, g_strdup(key.c_str()), g_variant_ref_sink(optionvalue(value)));
    srd_decoder_inst* di = srd_inst_new(session, d.name.c_str(), options);
    g_hash_table_destroy(options);
    if (!di) {
      problem = "decoder " + d.name + " takes not these options";
      ok = false;
      break;
    }
    // Channel numbers go in as int32, whereas numeric options are int64.
    if (!d.channels.empty()) {
      GHashTable* channels = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_variant_unref);
      for (const auto& [name, index] : d.channels)
        g_hash_table_insert(channels, g_strdup(name.c_str()), g_variant_ref_sink(g_variant_new_int32(index)));
      int set = srd_inst_channel_set_all(di, channels);
      g_hash_table_destroy(channels);
      if (set != SRD_OK) {
        problem = "decoder " + d.name + " takes not these channels";
        ok = false;
        break;
      }
    }
    // The first decoder reads the samples themselves; each later one is put on top of the one
    // before, so the order of t.decoders is the order of the stack.
    if (previous && srd_inst_stack(session, previous, di) != SRD_OK) {
      problem = "decoder " + d.name + " does not stack on the one before";
      ok = false;
      break;
    }
    previous = di;
  }
  if (ok) {
    // Sent once the instances exist and before the session starts, so that the decoders know the
    // rate when the first sample comes.
    srd_session_metadata_set(session, SRD_CONF_SAMPLERATE, g_variant_new_uint64(c.samplerate));
    // The session counts in samples, not bytes: 4096 bytes at two to a sample are samples 0 to
    // 2048.
    uint64_t n = c.samples.size() / c.unitsize;
    ok = srd_session_start(session) == SRD_OK &&
         srd_session_send(session, 0, n, reinterpret_cast<const uint8_t*>(c.samples.data()), c.samples.size(),
                          c.unitsize) == SRD_OK;
    if (!ok) problem = "the decoding failed";
  }
  // Destroyed before LOGGED is looked at, so an error logged while the session closes counts as
  // well.
  srd_session_destroy(session);
  if (!LOGGED.empty()) {
    problem += (problem.empty() ? "" : "; ") + std::string("libsigrokdecode said: ") + LOGGED;
    ok = false;
  }
  lines = sink.lines;
  return ok;
}

std::string readwhole(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  // Lets the caller tell a missing file from an empty one, as both give an empty string.
  found = bool(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> splitlines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first lines where two texts part, as "-want" and "+got".
std::string difference(const std::string& want, const std::string& got) {
  std::vector<std::string> a = splitlines(want), b = splitlines(got);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string shown = "  from line " + std::to_string(i + 1) + " (" + std::to_string(a.size()) + " lines wanted, " +
                      std::to_string(b.size()) + " got):\n";
  for (size_t k = i; k < i + 5 && k < a.size(); ++k) shown += "  -" + a[k] + "\n";
  for (size_t k = i; k < i + 5 && k < b.size(); ++k) shown += "  +" + b[k] + "\n";
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool fix = argc > 1 && std::strcmp(argv[1], "--fix") == 0;
  // Adds one when --fix is there, so first is the index of TESTS either way.
  first += fix;
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: decodertest [--fix] TESTS DUMPS DECODER...\n");
    return 2;
  }
  std::string tests = argv[first], dumps = argv[first + 1];
  // Installed before srd_init so that messages from the start-up go through logged too.
  srd_log_callback_set(logged, nullptr);
  if (srd_init(nullptr) != SRD_OK) {
    std::fprintf(stderr, "libsigrokdecode cannot start\n");
    return 1;
  }
  int passed = 0, failed = 0;
  for (int a = first + 2; a < argc; ++a) {
    std::vector<Test> list;
    std::string problem;
    if (!parse(tests + "/" + argv[a] + "/test.conf", list, problem)) {
      std::printf("%s\n", problem.c_str());
      // A test.conf that is refused counts as one failure, and the other decoders still run.
      ++failed;
      continue;
    }
    for (const Test& t : list) {
      Capture c;
      // Loaded once for all the outputs of the test, each of which then gets a session of its own.
      // If loading fails, every output is reported as failed.
      bool loaded = load(dumps + "/" + t.input, c, problem);
      for (const Output& o : t.outputs) {
        std::string name = std::string(argv[a]) + "/" + t.name + "/" + o.type + (o.cls.empty() ? "" : "/" + o.cls);
        // The reference lies in the folder of the decoder that the output names, which in a stack
        // may differ from the folder of the test.conf.
        std::string got, reference = tests + "/" + o.decoder + "/" + o.match;
        if (!loaded || !decode(t, o, c, got, problem)) {
          std::printf("%s: %s\n", name.c_str(), problem.c_str());
          ++failed;
          continue;
        }
        bool found;
        std::string want = readwhole(reference, found);
        // Comes before the comparison and before --fix, so that empty output neither matches an
        // empty reference nor gets written as one.
        if (got.empty()) {
          std::printf("%s: nothing decoded\n", name.c_str());
          ++failed;
        } else if (found && want == got) {
          std::printf("%s: OK\n", name.c_str());
          // Reached only when a reference exists and equals the output byte for byte.
          ++passed;
        } else if (fix) {
          // Covers a missing reference as well as one that differs.
          std::ofstream(reference, std::ios::binary) << got;
          std::printf("%s: written to %s\n", name.c_str(), reference.c_str());
          ++passed;
        } else {
          // Without a reference, want is empty and the difference shows the first decoded lines,
          // all marked "+".
          std::printf("%s: %s\n%s", name.c_str(), found ? "output mismatch" : ("no " + reference).c_str(),
                      difference(want, got).c_str());
          ++failed;
        }
      }
    }
  }
  srd_exit();
  std::printf("%d passed, %d failed\n", passed, failed);
  // The status is 1 for any failure, while a wrong command line has already returned 2.
  return failed ? 1 : 0;
}
