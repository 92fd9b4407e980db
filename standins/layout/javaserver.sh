# The Java server of an installation: the stand-in jar with the database drivers, the console's keystore and bin\vornat.conf (sourced by the layout command).
# shellcheck shell=bash

keystore_password=changeit

# The JVM library of the host's Java 17, the one the programs load.
default_jvm_library() {
    local fixed=/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so java
    if [ -r "$fixed" ]; then
        echo "$fixed"
        return
    fi
    java=$(readlink -f "$(command -v java)" 2>/dev/null) || fail "no Java found; give --jvm"
    echo "$(dirname "$(dirname "$java")")/lib/server/libjvm.so"
}

# The jar goes to server/lib, where the server finds its installation two levels up; the
# drivers go beside it, where the jar's manifest names them.
lay_out_java_server() {
    local lib="$install_host/server/lib" driver
    mkdir -p "$lib" "$install_host/server/conf" "$install_host/bin"
    cp "$share/vornat-standin.jar" "$lib/vornat-standin.jar"
    for driver in mariadb-java-client.jar postgresql.jar; do
        if [ -r "/usr/share/java/$driver" ]; then
            cp -L "/usr/share/java/$driver" "$lib/$driver"
        else
            report skipped "$driver (not in /usr/share/java)"
        fi
    done
    make_keystore
    write_server_config
}

# A self-signed certificate for 127.0.0.1, the only address the console is opened at;
# its PEM form beside it lets a client check the server properly.
make_keystore() {
    local conf="$install_host/server/conf" keytool
    # keytool's own run dominates a layout; a short-lived JVM needs neither the optimising compiler nor a parallel collector.
    local quick_jvm=(-J-XX:TieredStopAtLevel=1 -J-XX:+UseSerialGC)
    keytool=$(dirname "$(dirname "$jvm_library")")/../bin/keytool
    [ -x "$keytool" ] || keytool=keytool
    rm -f "$conf/console.p12" "$conf/console.pem"
    "$keytool" "${quick_jvm[@]}" -genkeypair -noprompt -alias console -keyalg EC -groupname secp256r1 \
        -validity 3650 -dname CN=127.0.0.1 -ext SAN=IP:127.0.0.1 -storetype PKCS12 -keystore "$conf/console.p12" \
        -storepass "$keystore_password" -keypass "$keystore_password" >/dev/null 2>&1 ||
        fail "keytool could not make the console's keystore"
    "$keytool" "${quick_jvm[@]}" -exportcert -rfc -alias console -keystore "$conf/console.p12" \
        -storepass "$keystore_password" -file "$conf/console.pem" >/dev/null 2>&1 ||
        fail "keytool could not export the console's certificate"
}

# The server's own configuration file, which the console launchers read as well (CR LF lines).
# The database user is root for MariaDB; PostgreSQL's superuser is the account its services run as.
write_server_config() {
    printf '%s\r\n' \
        "https port=$https_port" \
        "context root=$context_root" \
        "database kind=$database" \
        "database port=$database_port" \
        "database user=${database_user:-root}" \
        "database password=" \
        "keystore password=$keystore_password" >"$install_host/bin/vornat.conf"
}

# The console's address as the console launchers build it from bin\vornat.conf.
console_address() {
    local root=$context_root port=""
    [ "$https_port" = 443 ] || port=":$https_port"
    [ "$root" = / ] && root=""
    [ -n "$root" ] && [[ $root != /* ]] && root="/$root"
    [[ $root == */ ]] && root=${root%/}
    echo "https://127.0.0.1$port$root/login.jsp"
}
