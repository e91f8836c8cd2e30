#!/usr/bin/env bash
# The release step (cmake/release_artifacts.cmake) with a throwaway
# code-signing certificate and a throwaway gpg key: the executable it
# publishes is signed and verifies with osslsigncode, one changed byte fails
# verification, the build's own executable is left unsigned, the password
# shows nowhere in the output, SHA256SUMS passes sha256sum -c and its
# signature gpg --verify, and a changed file fails sha256sum -c. Without a
# certificate the release says its executable is unsigned.
#
#   release_signing_test.sh <cmake> <release_artifacts.cmake> <an .exe> <scratch folder>
set -euo pipefail
cmake=$1 script=$2 exe=$3 work=$4
name=$(basename "$exe")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$exe" unsigned-before.exe

# A self-signed code-signing certificate, its key in a PKCS#12 file under a
# password made up here.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=wzk6804-update test signer" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" 2>/dev/null
password="pw-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
PASS=$password openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout env:PASS
printf '%s' "$password" >password.txt

# A gpg key of its own, in a home of its own.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
# gpg starts an agent for that home; it goes with the test.
trap 'gpgconf --kill gpg-agent 2>/dev/null || true' EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key 'wzk6804-update test <release-test@example.invalid>' \
  default default 1d 2>/dev/null

echo "=== signed, the password from the environment, SHA256SUMS signed with gpg"
WZK_TEST_SIGN_PASSWORD=$password "$cmake" -DOUT="$work/release" "-DEXECUTABLES=$exe" \
  -DPKCS12="$work/signer.p12" -DPASSWORD_ENV=WZK_TEST_SIGN_PASSWORD -DCA_FILE="$work/cert.pem" \
  -DGPG_KEY=release-test@example.invalid -P "$script" >log.txt 2>&1 || { cat log.txt; fail "the release step failed"; }
cat log.txt
grep -qF "$password" log.txt && fail "the password is in the output"
ls -a "$work" | grep -q '^release\.pass' && fail "the password's file was left behind"
grep -q "$name signed and verified" log.txt || fail "the release step did not say it signed $name"
cmp -s "$exe" unsigned-before.exe || fail "the build's own $name was changed"
cmp -s "$exe" "release/$name" && fail "release/$name is not signed"
osslsigncode verify -CAfile cert.pem -in "release/$name" >verify.txt 2>&1 || { cat verify.txt; fail "release/$name does not verify"; }
grep -q "CN=wzk6804-update test signer" verify.txt || { cat verify.txt; fail "the signer is not ours"; }
echo "osslsigncode verify: release/$name is signed by CN=wzk6804-update test signer"
# What an owner does to compare the signed file with an executable built
# from the source: the published signature, put on the unsigned build,
# gives back the published file byte for byte.
osslsigncode extract-signature -in "release/$name" -out signature.der >/dev/null
osslsigncode attach-signature -sigin signature.der -CAfile cert.pem -in "$exe" -out reattached.exe >/dev/null ||
  fail "the signature does not attach to the unsigned build"
cmp "release/$name" reattached.exe || fail "the unsigned build with the published signature is not the published file"
echo "the unsigned build with the published signature attached is the published file, byte for byte"

# One byte changed in the middle of the signed file.
cp "release/$name" tampered.exe
size=$(stat -c %s tampered.exe)
at=$((size / 2))
byte=$(od -An -j "$at" -N1 -tu1 tampered.exe | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=tampered.exe bs=1 seek="$at" conv=notrunc status=none
cmp -s tampered.exe "release/$name" && fail "the byte was not changed"
if osslsigncode verify -CAfile cert.pem -in tampered.exe >tampered.txt 2>&1; then
  cat tampered.txt
  fail "a file with a byte changed at $at still verifies"
fi
grep -qi "mismatch" tampered.txt || { cat tampered.txt; fail "the changed file failed, but not on its digest"; }
echo "osslsigncode verify: one byte changed at offset $at fails, as it must"

(cd release && sha256sum -c SHA256SUMS) || fail "sha256sum -c fails on the release"
[ "$(wc -l <release/SHA256SUMS)" -eq 1 ] || fail "SHA256SUMS should list the one file published"
gpg --batch --verify release/SHA256SUMS.asc release/SHA256SUMS || fail "gpg --verify fails on SHA256SUMS.asc"
cp -r release changed
cp tampered.exe "changed/$name"
if (cd changed && sha256sum -c SHA256SUMS); then fail "sha256sum -c passes on a changed file"; fi
echo 'x' >>changed/SHA256SUMS
if gpg --batch --verify changed/SHA256SUMS.asc changed/SHA256SUMS 2>/dev/null; then
  fail "gpg --verify passes on a changed SHA256SUMS"
fi

echo "=== signed, the password from a file"
"$cmake" -DOUT="$work/release2" "-DEXECUTABLES=$exe" -DPKCS12="$work/signer.p12" \
  -DPASSWORD_FILE="$work/password.txt" -DCA_FILE="$work/cert.pem" -P "$script" >log2.txt 2>&1 ||
  { cat log2.txt; fail "signing with the password from a file failed"; }
osslsigncode verify -CAfile cert.pem -in "release2/$name" >/dev/null || fail "release2/$name does not verify"
grep -q "SHA256SUMS is not signed" log2.txt || fail "without a gpg key the release should say SHA256SUMS is unsigned"

echo "=== a wrong password fails, and publishes nothing"
printf 'not-the-password' >wrong.txt
if "$cmake" -DOUT="$work/release3" "-DEXECUTABLES=$exe" -DPKCS12="$work/signer.p12" \
     -DPASSWORD_FILE="$work/wrong.txt" -P "$script" >log3.txt 2>&1; then
  fail "a wrong password was accepted"
fi
[ ! -e release3 ] || fail "a failed signing left release3 behind"

echo "=== no certificate: the executable is published unsigned, and said to be"
"$cmake" -DOUT="$work/release4" "-DEXECUTABLES=$exe" -P "$script" >log4.txt 2>&1 || { cat log4.txt; fail "the unsigned release failed"; }
grep -q "$name is UNSIGNED" log4.txt || { cat log4.txt; fail "the release did not say $name is unsigned"; }
cmp -s "$exe" "release4/$name" || fail "the unsigned release is not the build's file"
(cd release4 && sha256sum -c SHA256SUMS) || fail "sha256sum -c fails on the unsigned release"
echo "PASS"
