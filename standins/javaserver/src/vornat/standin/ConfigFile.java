// Reads bin\vornat.conf by the same rule as the console launchers, so both agree on every file.
package vornat.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.Optional;

/**
 * Lines end with CR LF; the first line that holds the name (letter case ignored) and an "="
 * gives the value after its first "=", less trailing spaces, backslashes and NUL bytes.
 */
public final class ConfigFile {
    private final String[] lines;

    private ConfigFile(String text) {
        lines = text.split("\r\n", -1);
    }

    public static ConfigFile load(Path file) throws IOException {
        return new ConfigFile(new String(Files.readAllBytes(file), StandardCharsets.ISO_8859_1));
    }

    public static ConfigFile empty() {
        return new ConfigFile("");
    }

    public Optional<String> value(String name) {
        String wanted = name.toUpperCase(Locale.ROOT);
        for (String line : lines) {
            if (!line.toUpperCase(Locale.ROOT).contains(wanted))
                continue;
            int equals = line.indexOf('=');
            if (equals < 0)
                continue;
            return Optional.of(trimRight(line.substring(equals + 1)));
        }
        return Optional.empty();
    }

    public String value(String name, String fallback) {
        return value(name).orElse(fallback);
    }

    private static String trimRight(String text) {
        int end = text.length();
        while (end > 0 && " \\\0".indexOf(text.charAt(end - 1)) >= 0)
            end--;
        return text.substring(0, end);
    }
}
