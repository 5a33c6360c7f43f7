#!/usr/bin/env bash
# The lab's update repositories, as the update server publishes them: "Updates.xml" with its
# detached signature "Updates.xml.sig" (ECDSA over SHA-256, DER, by an EC P-256 key).
#
#   update_repository.sh key <key file>                       make the signing key (PEM, private)
#   update_repository.sh public-key <key file>                print the public key: hex digits of its DER form
#   update_repository.sh publish <folder> <version> <key file>  write both files into <folder>
set -euo pipefail

case ${1:-} in
  key)
    openssl ecparam -name prime256v1 -genkey -noout -out "$2" 2>/dev/null
    chmod 600 "$2"
    ;;
  public-key)
    openssl pkey -in "$2" -pubout -outform DER | od -An -v -tx1 | tr -d ' \n'
    echo
    ;;
  publish)
    folder=$2 version=$3 key=$4
    mkdir -p "$folder"
    cat > "$folder/Updates.xml.new" <<XML
<Updates>
  <ApplicationName>{AnyApplication}</ApplicationName>
  <ApplicationVersion>1.0.0</ApplicationVersion>
  <Checksum>true</Checksum>
  <PackageUpdate>
    <Name>com.vaxo.client</Name>
    <DisplayName>VAXO</DisplayName>
    <Version>$version</Version>
    <ReleaseDate>2024-01-01</ReleaseDate>
  </PackageUpdate>
</Updates>
XML
    openssl dgst -sha256 -sign "$key" -out "$folder/Updates.xml.sig.new" "$folder/Updates.xml.new"
    mv "$folder/Updates.xml.sig.new" "$folder/Updates.xml.sig"
    mv "$folder/Updates.xml.new" "$folder/Updates.xml"
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
