// poiconv run as a child process on the inputs people really have: files
// named for another kind, standard input and output, scripts reading the
// summary, failures, and what an adversary tries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;  // the exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
};

class CliMendsTest : public TempFolderTest {
 protected:
  // Starts poiconv in the test's folder with arguments as they are (no shell),
  // standard input from the bytes given, standard output and error to files.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& input = "") const {
    WriteWholeFile(Path(".stdin"), input);
    const std::string folder = folder_.Path().string();
    std::vector<char*> argv{const_cast<char*>(POICONV_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only what a child may do between fork and exec.
    const int in = ::open((folder + "/.stdin").c_str(), O_RDONLY);
    const int out = ::open((folder + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((folder + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(folder.c_str()) != 0 || in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(POICONV_BINARY, argv.data());
    ::_exit(127);
  }

  Result Wait(pid_t child) const {
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, Read(Path(".stdout")), Read(Path(".stderr"))};
  }

  Result Run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    return Wait(Start(arguments, input));
  }
};

std::string Sample(const std::string& name) { return ReadWholeFile(POICONV_SAMPLES "/" + name); }

const std::string kCity = "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n";

// --- The kind checked against the content -------------------------------------

TEST_F(CliMendsTest, AFileOfAnotherKindIsRefusedWithTheOptionThatReadsIt) {
  const struct {
    const char* sample;
    const char* name;  // what the file is called
    const char* message;
  } cases[] = {
      {"cities.gpx", "in.csv", "poiconv: in.csv: the content looks like GPX, not CSV: --from gpx"},
      {"cities.kml", "in.asc", "poiconv: in.asc: the content looks like KML, not ASC: --from kml"},
      {"cities.kmz", "in.csv", "poiconv: in.csv: the content looks like a KMZ archive, not CSV"},
      {"cities.dat", "in.csv", "poiconv: in.csv: the content looks like DAT, not CSV: --from dat"},
      {"cities.csv", "in.dat", "poiconv: in.dat: the content looks like CSV text, not DAT"},
      {"sights.asc", "in.dat", "poiconv: in.dat: the content looks like ASC text, not DAT"},
      {"cities.gpx", "in.kml", "poiconv: in.kml: the content looks like GPX, not KML"},
      {"cities.dat", "in.geojson", "poiconv: in.geojson: the content looks like DAT, not GeoJSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " as " + c.name);
    Write(c.name, Sample(c.sample));
    Write("out.gpx", "old");
    const Result result = Run({c.name, "out.gpx"});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
    EXPECT_EQ(Read(Path("out.gpx")), "old");
    fs::remove(Path(c.name));
  }
  // The option the message names reads the file.
  Write("in.csv", Sample("cities.gpx"));
  const Result read = Run({"-q", "--from", "gpx", "in.csv", "out.csv"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_TRUE(Read(Path("out.csv")).starts_with("Berlin,Mitte,13.40495,52.52001,"));
}

}  // namespace
