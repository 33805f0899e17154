#!/usr/bin/env bash
# Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) for the
# Windows window shell, fetched once with the dotnet client into a folder
# beside the Windows libraries' prefix, keyed by the pinned version, the
# package checked against its pinned SHA-512 before anything of it is used.
#
#   scripts/webview2-sdk.sh     prints the SDK folder, fetching it first when missing
#
# The folder: $OVK_WEBVIEW2_SDK if set, else /var/cache/ovk-windows-deps/webview2-<version>
# for root, else ~/.cache/ovk-windows-deps/webview2-<version>. It holds
# include/ (WebView2.h and WebView2EnvironmentOptions.h, build/native/include
# of the package), x64/WebView2Loader.dll and the package's LICENSE.txt.
# A separate step from scripts/windows-deps.sh, so that a new SDK version
# never rebuilds the libraries.
set -euo pipefail

# 1.0.2903.40 is the first of the versions served here that has
# ICoreWebView2Settings9 (non-client regions for the title bar drag).
version=1.0.2903.40
# SHA-512 of microsoft.web.webview2.1.0.2903.40.nupkg, base64 as NuGet writes it.
sha512=pDLSrpyma3xyOGXlw3Aowy7XceBdeJbukZzKLVdPCFvyfnn8PrCLylMn6c456ja0TcOOal8IdQCVONDRU2OGkw==
id=Microsoft.Web.WebView2

if [ -n "${OVK_WEBVIEW2_SDK:-}" ]; then
  dir=$OVK_WEBVIEW2_SDK
elif [ "$(id -u)" -eq 0 ]; then
  dir=/var/cache/ovk-windows-deps/webview2-$version
else
  dir=${XDG_CACHE_HOME:-$HOME/.cache}/ovk-windows-deps/webview2-$version
fi
if [ -f "$dir/.complete" ]; then
  echo "$dir"
  exit 0
fi
if ! command -v dotnet >/dev/null; then
  echo "webview2-sdk: the dotnet client is needed to fetch $id from NuGet" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ovk-webview2-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
lower=$(echo "$id" | tr '[:upper:]' '[:lower:]')
nupkg=$work/packages/$lower/$version/$lower.$version.nupkg
# `dotnet package download` where the SDK has it (10 and later); else a
# throw-away project that only downloads the package.
if ! dotnet package download "$id@$version" --output "$work/packages" >"$work/fetch.log" 2>&1 || [ ! -f "$nupkg" ]; then
  mkdir -p "$work/project"
  cat >"$work/project/fetch.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="$id" Version="[$version]" /></ItemGroup>
</Project>
PROJ
  dotnet restore "$work/project/fetch.csproj" --packages "$work/packages" >>"$work/fetch.log" 2>&1 ||
    { tail -20 "$work/fetch.log" >&2; echo "webview2-sdk: fetching $id $version failed" >&2; exit 1; }
fi
[ -f "$nupkg" ] || { tail -20 "$work/fetch.log" >&2; echo "webview2-sdk: no $nupkg" >&2; exit 1; }

got=$(openssl dgst -sha512 -binary "$nupkg" | base64 -w0)
if [ "$got" != "$sha512" ]; then
  echo "webview2-sdk: $id $version has SHA-512 $got, expected $sha512; not used" >&2
  exit 1
fi

# Unpacked from the checked package itself, not from what the client left beside it.
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$nupkg")
src=$work/unpacked
rm -rf "$dir.part"
mkdir -p "$dir.part/include" "$dir.part/x64"
cp "$src/build/native/include/WebView2.h" "$src/build/native/include/WebView2EnvironmentOptions.h" "$dir.part/include/"
cp "$src/build/native/x64/WebView2Loader.dll" "$dir.part/x64/"
cp "$src/LICENSE.txt" "$dir.part/LICENSE.txt"
echo "$id $version sha512 $sha512" >"$dir.part/version.txt"
touch "$dir.part/.complete"
rm -rf "$dir"
mv "$dir.part" "$dir"
echo "$dir"
