/*
 * Signs a small file list with freshly generated keys and checks that each kind of fault is
 * reported under its own check name. SignList turns a private key, the list, a version and an
 * expiry into a signature file. Check then takes the list, that file or null, and an Expectations
 * value with the accepted public keys, the offered version, the installed version and the current
 * time. Its Verdict has an empty check when everything passes. The clock is the constant kNow, so
 * no result depends on the day the tests run.
 */
#include <gtest/gtest.h>

#include "shell/update/SignedRelease.h"

namespace {

using namespace signed_release;

const std::string kList = "1.0.0|1.0.0|1.0.0\nlua/lua.orvel3d|0123456789abcdef0123456789abcdef|10|0\n";
constexpr std::time_t kNow = 1800000000;

KeyPair NewKey() {
    KeyPair key;
    std::string error;
    EXPECT_TRUE(GenerateKey(key, error)) << error;
    return key;
}

// By default the signature expires one day after kNow, so it is valid in every case that passes
// kNow as the current time.
std::string Signed(const KeyPair& key, const std::string& version, std::time_t expires = kNow + 86400) {
    std::string file, error;
    EXPECT_TRUE(SignList(key.privatePem, kList, version, expires, file, error)) << error;
    return file;
}

TEST(SignedRelease, EachCheckFailsOnItsOwnFault) {
    KeyPair key = NewKey(), other = NewKey();
    std::string good = Signed(key, "3");
    std::string forged = good;
    // The replacement has the same length, nine characters, so only the version digit changes and
    // the file keeps its form. It must fail as "signature", not as "malformed".
    forged.replace(forged.find("version 3"), 9, "version 4");  // a statement changed after signing
    std::string rotated = Signed(other, "3");
    struct Case {
        const char* name;
        std::string list;
        std::string signature;  // "-": none
        std::vector<std::string> keys;
        // Empty stands for no installed version, which leaves nothing for the replay check to
        // compare with.
        std::string installed;
        std::string check;  // "" passes
    };
    const Case cases[] = {
        {"signed", kList, good, {key.publicKey}, "2", ""},
        {"the same version again", kList, good, {key.publicKey}, "3", ""},
        {"rotated: the new key among the old", kList, rotated, {key.publicKey, other.publicKey}, "", ""},
        {"no signature", kList, "-", {key.publicKey}, "", "missing"},
        {"not a signature file", kList, "hello\n", {key.publicKey}, "", "malformed"},
        {"list changed", kList + "x|0123456789abcdef0123456789abcdef|1|0\n", good, {key.publicKey}, "", "signature"},
        {"statement changed", kList, forged, {key.publicKey}, "", "signature"},
        {"another key", kList, rotated, {key.publicKey}, "", "signature"},
        {"older than installed", kList, good, {key.publicKey}, "10", "replay"},
    };
    for (const Case& c : cases) {
        Expectations expect{c.keys, "3", c.installed, kNow};
        // A null pointer means that there is no signature file, which gives "missing"; a file with
        // unusable text gives "malformed" instead. In the replay case the offered 3 is older than
        // the installed 10, although as text "3" sorts after "10".
        Verdict v = Check(c.list, c.signature == "-" ? nullptr : &c.signature, expect);
        EXPECT_EQ(v.ok, c.check.empty()) << c.name << ": " << v.why;
        EXPECT_EQ(v.check, c.check) << c.name << ": " << v.why;
    }
    // Expiry and the offered version are checked against the statement, once it verifies.
    Expectations later{{key.publicKey}, "3", "", kNow + 2 * 86400};
    // The clock stands two days after kNow and the signature lasted one, so a list that verified
    // before is now refused.
    EXPECT_EQ(Check(kList, &good, later).check, "expired");
    Expectations otherVersion{{key.publicKey}, "4", "", kNow};
    EXPECT_EQ(Check(kList, &good, otherVersion).check, "version");
}

TEST(SignedRelease, VersionsCompareByTheirNumbers) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"2", "10", -1}, {"10", "9", 1}, {"1.9", "1.10", -1}, {"1.0", "1", 0}, {"3", "3", 0}, {"1.2.3", "1.2", 1}, {"b", "a", 1},
        {"2026-01", "2026-02", -1},
    };
    // Parts compare as numbers, so 1.9 comes before 1.10, and a missing part counts as zero, so
    // 1.0 equals 1. Each pair also runs swapped, where the sign must flip.
    for (auto& [a, b, order] : cases) {
        EXPECT_EQ(CompareVersions(a, b), order) << a << " vs " << b;
        EXPECT_EQ(CompareVersions(b, a), -order) << b << " vs " << a;
    }
}

TEST(SignedRelease, KeysAndTimesRoundTrip) {
    KeyPair key = NewKey();
    std::string again, error, why;
    ASSERT_TRUE(PublicKeyOf(key.privatePem, again, error)) << error;
    EXPECT_EQ(again, key.publicKey);
    EXPECT_TRUE(IsPublicKey(key.publicKey, why)) << why;
    for (const char* bad : {"", "not base64!", "AAAA", "-----BEGIN PUBLIC KEY-----"}) EXPECT_FALSE(IsPublicKey(bad, why)) << bad;
    std::string file;
    EXPECT_FALSE(SignList("not a key", kList, "3", kNow, file, error));
    // A version with a space in it is refused at signing, even though the key is good.
    EXPECT_FALSE(SignList(key.privatePem, kList, "two words", kNow, file, error));
    std::time_t back = 0;
    ASSERT_TRUE(ParseUtc(UtcText(kNow), back));
    EXPECT_EQ(back, kNow);
    // The time text must be complete: a date alone, a time without the final Z and text after the
    // Z are all refused.
    for (const char* bad : {"2027-02-01", "2027-02-01T00:00:00", "2027-02-01T00:00:00Z trailing"}) EXPECT_FALSE(ParseUtc(bad, back)) << bad;
}

}  // namespace
