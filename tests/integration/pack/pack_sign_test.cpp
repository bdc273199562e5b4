// tilehaven-pack keygen and build --sign: key files, signatures in every layout, openssl as the peer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pack_runner.h"
#include "platform/util/signature.h"
#include "resources/ResourceSignature.h"

namespace tilehaven::test {
namespace {

namespace fs = std::filesystem;
using OrvoABManager::ResourceSignature;

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file
// with st_mode 0100600 gives 0600. A file that cannot be examined gives 0, which matches none of
// the modes expected below, so a missing key file fails the comparison.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Keeps keys, logs and build output in one temporary folder. GoogleTest makes a new fixture object
// for each test, so a test starts without keys and has to call Keygen before it signs or verifies.
class PackSignTest : public testing::Test {
 protected:
  fs::path Keys() const { return folder_ / "keys"; }
  fs::path PrivateKey() const { return Keys() / "resource_signing_key.pem"; }
  fs::path PublicKeyFile() const { return Keys() / "resource_signing_key.pub"; }

  // The environment text is put before the command and read by the shell, so it may be a whole
  // statement such as "umask 000;" as well as a variable. The keys folder need not exist
  // beforehand.
  PackRun Keygen(const std::string& environment = "") {
    return RunPack("keygen --out " + Quote(Keys().string()), folder_.path(), environment);
  }

  // Source, project, version and suffix are fixed; what varies is where the output goes, the key
  // and the environment. That makes two builds comparable byte for byte. Nothing is checked here,
  // so callers must look at the exit code.
  PackRun Build(const fs::path& out, const fs::path& builtin, const std::string& key, const std::string& environment = "") {
    return RunPack("build --src " + Quote((FixturesDir() / "pack" / "hall").string()) +
                       " --project Hall --version 1.0.2 --platform Android --suffix .ab --zip --out " + Quote(out.string()) +
                       " --builtin " + Quote(builtin.string()) + " --sign " + Quote(key),
                   folder_.path(), environment);
  }

  // openssl's own verdict on a description and our signature file.
  std::string OpensslVerify(const fs::path& description, const fs::path& signatureFile) {
    // The .sig file is base64 text while openssl wants the raw signature bytes, so it is decoded
    // into this file first. Each call overwrites it.
    fs::path raw = folder_ / "signature.bin";
    // -rawin hands openssl the description itself instead of a digest of it. Capture returns
    // output but no exit status, so the status is printed as a last line. Because of the &&, a
    // failed base64 step also shows up there as a nonzero rc.
    std::string command = "base64 -d " + Quote(signatureFile.string()) + " >" + Quote(raw.string()) +
                          " && openssl pkeyutl -verify -pubin -inkey " + Quote(PublicKeyFile().string()) + " -rawin -in " +
                          Quote(description.string()) + " -sigfile " + Quote(raw.string()) + " 2>&1; echo rc=$?";
    return Capture(command);
  }

  TemporaryFolder folder_;
};

TEST_F(PackSignTest, KeygenWritesAKeyPairThatOpensslReads) {
  PackRun run = Keygen("umask 000;");  // the private key must be 0600 whatever the umask allows
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Under umask 000 a file created with the usual 0666 would keep that mode, so 0600 and 0644 can
  // appear here only if keygen asks for them.
  EXPECT_EQ(Mode(PrivateKey()), 0600u);
  EXPECT_EQ(Mode(PublicKeyFile()), 0644u);

  // The pair is read back through the project's own readers, and the public half derived from the
  // private file must equal the one in the public file. The ASSERTs guard the value() calls that
  // follow.
  Result<SigningKey> key = SigningKey::ReadPemFile(PrivateKey());
  ASSERT_TRUE(key.ok()) << key.error();
  Result<PublicKey> publicKey = PublicKey::ReadPemFile(PublicKeyFile());
  ASSERT_TRUE(publicKey.ok()) << publicKey.error();
  EXPECT_EQ(key.value().publicKey(), publicKey.value());
  // The newlines on both sides require the setting to stand on a line of its own, indented by two
  // spaces, with the key in its compact form.
  EXPECT_NE(run.out.find("\n  \"resource_public_key\": \"" + publicKey.value().compact() + "\"\n"), std::string::npos) << run.out;

  // openssl derives the same public key file from our private key file.
  EXPECT_EQ(Capture("openssl pkey -in " + Quote(PrivateKey().string()) + " -pubout"), ReadFileBytes(PublicKeyFile()).value());
}

// Either file of the pair is enough to make keygen refuse, and it must then write neither.
TEST_F(PackSignTest, KeygenNeverReplacesAKey) {
  struct Case {
    const char* label;
    const char* existing;  // file name already in the folder
    // The link points to a file that does not exist. A test that follows links would report the
    // place as free, and writing through the link would create the target, so keygen has to notice
    // the link itself.
    bool danglingLink;
  };
  const Case table[] = {
      {"private key exists", "resource_signing_key.pem", false},
      {"public key exists", "resource_signing_key.pub", false},
      {"dangling link in the private key's place", "resource_signing_key.pem", true},
  };
  for (const Case& row : table) {
    SCOPED_TRACE(row.label);
    // The rows share one fixture, so what the previous row left in the folder has to go first.
    fs::remove_all(Keys());
    fs::create_directories(Keys());
    fs::path existing = Keys() / row.existing;
    if (row.danglingLink) {
      fs::create_symlink(folder_ / "nowhere", existing);
    } else {
      std::ofstream(existing) << "old key";
    }
    PackRun run = Keygen();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(existing.string() + " already exists; keygen never replaces a key"), std::string::npos) << run.err;
    // One entry means that the other half of the pair was not written either. The iterator counts
    // a dangling link as an entry, so the same number holds for all rows.
    EXPECT_EQ(std::distance(fs::directory_iterator(Keys()), fs::directory_iterator()), 1) << "keygen wrote a key file";
    if (!row.danglingLink) {
      EXPECT_EQ(ReadFileBytes(existing).value(), "old key");
    }
    // This file would appear if keygen had opened the private key's path and written through the
    // link.
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  }
}

// Checks one signed build in the three places its description ends up: the server folder, the
// built-in folder and the unpacked archive.
TEST_F(PackSignTest, SignedBuildCarriesASignatureOpensslAcceptsInEveryLayout) {
  ASSERT_EQ(Keygen().exitCode, 0);
  fs::path out = folder_ / "server";
  PackRun run = Build(out, folder_ / "builtin", PrivateKey().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PublicKey publicKey = PublicKey::ReadPemFile(PublicKeyFile()).value();
  EXPECT_NE(run.out.find("signed with the key whose public key is " + publicKey.compact()), std::string::npos) << run.out;

  fs::path server = out / "Hall" / "1.0.2" / "Android";
  fs::path archive = server / "Hall.zip";
  fs::path unpacked = folder_ / "unpacked";
  fs::create_directories(unpacked);
  // Comparing the whole output with "rc=0" shows both that unzip succeeded and that it had nothing
  // else to say on standard output.
  ASSERT_EQ(Capture("unzip -q " + Quote(archive.string()) + " -d " + Quote(unpacked.string()) + "; echo rc=$?"), "rc=0\n");
  // unzip -Z1 prints the names in archive order, so the last two lines show the description after
  // the bundles and its signature at the very end.
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(archive.string()) + " | tail -2"), "project_build_info.json\nproject_build_info.json.sig\n");

  for (const fs::path& folder : {server, folder_ / "builtin" / "Hall" / "Android", unpacked}) {
    SCOPED_TRACE(folder.string());
    fs::path description = folder / "project_build_info.json";
    fs::path signatureFile = folder / "project_build_info.json.sig";
    EXPECT_EQ(OpensslVerify(description, signatureFile), "Signature Verified Successfully\nrc=0\n");
    // The same bytes go through the verification in ResourceSignature, so the packer, openssl and
    // that code have to agree on the format.
    Status ours = ResourceSignature::VerifyDescription(publicKey, ReadFileBytes(description).value(), ReadFileBytes(signatureFile).value(),
                                                       description.string());
    EXPECT_TRUE(ours.ok()) << ours.error();
  }

  // The peer really checks: a changed description fails with openssl too.
  fs::path changed = folder_ / "changed.json";
  // A space at the end leaves the JSON with the same meaning but changes its bytes. The signature
  // covers the bytes, so the unchanged .sig file must no longer fit.
  std::ofstream(changed, std::ios::binary) << ReadFileBytes(server / "project_build_info.json").value() << " ";
  EXPECT_NE(OpensslVerify(changed, server / "project_build_info.json.sig").find("Signature Verification Failure"), std::string::npos);
}

// The two builds run in different time zones, because zip entries carry local times and a zone
// that leaked into them would make the archives differ.
TEST_F(PackSignTest, SignedBuildsAreByteIdentical) {
  ASSERT_EQ(Keygen().exitCode, 0);
  ASSERT_EQ(Build(folder_ / "a", folder_ / "ba", PrivateKey().string(), "TZ=UTC0").exitCode, 0);
  ASSERT_EQ(Build(folder_ / "b", folder_ / "bb", PrivateKey().string(), "TZ=EST5EDT").exitCode, 0);
  std::map<std::string, std::string> first = TreeContents(folder_ / "a");
  // A fixed count keeps the comparison below from passing on two empty or incomplete trees. It has
  // to be adjusted when the fixture or the set of written files changes.
  EXPECT_EQ(first.size(), 9u);
  EXPECT_TRUE(first.count("Hall/1.0.2/Android/project_build_info.json.sig"));
  EXPECT_EQ(first, TreeContents(folder_ / "b"));
  EXPECT_EQ(TreeContents(folder_ / "ba"), TreeContents(folder_ / "bb"));
}

TEST_F(PackSignTest, UnusableKeysStopTheBuildWithExitCode2AndWriteNothing) {
  // A real key pair is needed because one row passes its public half to --sign.
  ASSERT_EQ(Keygen().exitCode, 0);
  // Opening the stream creates the file, and as nothing is written it stays at zero bytes.
  std::ofstream(folder_ / "empty.pem").flush();
  const fs::path fixtures = FixturesDir() / "signature";
  const std::pair<fs::path, const char*> table[] = {
      {folder_ / "missing.pem", "cannot read key file: cannot open file for reading"},
      {folder_ / "empty.pem", "is empty"},
      {PublicKeyFile(), "holds a public key; signing needs the private key"},
      {fixtures / "rsa_private.pem", "holds a key of type RSA, not an Ed25519 key"},
      {fixtures / "encrypted_private.pem", "is protected by a pass phrase"},
  };
  // The rows can share the output folders, since each one requires that they were not created. All
  // messages must carry the same --sign prefix, the reason and the path of the key file.
  for (const auto& [key, expected] : table) {
    SCOPED_TRACE(key.string());
    PackRun run = Build(folder_ / "out", folder_ / "builtin", key.string());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("tilehaven-pack: bad input: --sign: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(key.string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder_ / "out"));
    EXPECT_FALSE(fs::exists(folder_ / "builtin"));
  }
}

}  // namespace
}  // namespace tilehaven::test
