# The MySQL directory of an installation: the program wrappers and their settings file my.ini (sourced by the layout command).
# shellcheck shell=bash

# The short directory of an installation's server: socket, pid file and a link to the MySQL
# directory, whose own path may be long or hold spaces.
mysql_short_directory() {
    echo "/tmp/w32mysql-$(printf '%s' "$install_host" | sha1sum | cut -c1-12)"
}

lay_out_mysql() {
    local dir="$install_host/mysql"
    mkdir -p "$dir/bin" "$dir/data"
    cp "$share/mysql/mysqld" "$share/mysql/mysqladmin" "$dir/bin/"
    chmod +x "$dir/bin/mysqld" "$dir/bin/mysqladmin"
    # The MySQL Server service's program, mysqld-nt.exe, when it is built.
    if [ -x "$share/dbservices/mysqld-nt" ]; then
        cp "$share/dbservices/mysqld-nt" "$dir/bin/"
    fi
    write_mysql_settings "$dir/my.ini" "$(mysql_short_directory)"
}

# Small InnoDB files keep a fresh data directory at some 20 MB.
write_mysql_settings() {
    local file=$1 short=$2
    {
        echo "# MariaDB settings of the installation at $install_host"
        echo "[mysqld]"
        echo "port=$database_port"
        echo "bind-address=127.0.0.1"
        echo "datadir=$short/m/data"
        echo "socket=$short/s"
        echo "pid-file=$short/m/data/mysqld.pid"
        echo "tmpdir=$short/tmp"
        echo "log-error=$short/m/data/mysqld.err"
        echo "skip-name-resolve"
        [ "$(id -u)" -eq 0 ] && echo "user=root"
        echo "innodb_buffer_pool_size=16M"
        echo "innodb_log_file_size=4M"
        echo "innodb_data_file_path=ibdata1:4M:autoextend"
        echo "innodb_autoextend_increment=1"
        echo "[client]"
        echo "host=127.0.0.1"
        echo "port=$database_port"
        echo "protocol=tcp"
        echo "user=root"
    } >"$file"
}
