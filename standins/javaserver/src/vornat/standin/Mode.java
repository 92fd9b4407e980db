// The test switches of the stand-in server, read from the system property standin.mode.
package vornat.standin;

/**
 * A comma-separated list of switches, for example "slow:3000" or "slow:500,quiet":
 * slow:MS (start takes MS before "Started in"), hang (never finishes starting),
 * trickle:MS (never finishes, writes a line every MS), throw (main throws),
 * exit:N (main calls System.exit(N)), quiet (silent after the first banner),
 * jvm-signals (Ctrl+C is left to the JVM, which runs the hooks and ends the process).
 */
public final class Mode {
    public static final String PROPERTY = "standin.mode";

    public final String text;
    public long slowMillis;
    public long trickleMillis;
    public boolean hang;
    public boolean throwFromMain;
    public Integer exitCode;
    public boolean quiet;
    public boolean jvmSignals;

    private Mode(String text) {
        this.text = text;
    }

    public static Mode fromSystemProperty() {
        return parse(System.getProperty(PROPERTY, ""));
    }

    public static Mode parse(String text) {
        Mode mode = new Mode(text.trim());
        for (String item : mode.text.split(",")) {
            if (!item.isBlank())
                mode.apply(item.trim());
        }
        return mode;
    }

    private void apply(String item) {
        int colon = item.indexOf(':');
        String name = colon < 0 ? item : item.substring(0, colon);
        String value = colon < 0 ? null : item.substring(colon + 1);
        switch (name) {
        case "slow" -> slowMillis = number(item, value);
        case "trickle" -> trickleMillis = Math.max(1, number(item, value));
        case "hang" -> hang = true;
        case "throw" -> throwFromMain = true;
        case "exit" -> exitCode = (int) number(item, value);
        case "quiet" -> quiet = true;
        case "jvm-signals" -> jvmSignals = true;
        default -> throw new IllegalArgumentException("Unknown " + PROPERTY + " switch: " + item);
        }
    }

    private static long number(String item, String value) {
        if (value == null)
            throw new IllegalArgumentException(PROPERTY + " switch needs a number: " + item);
        try {
            return Long.parseLong(value.trim());
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(PROPERTY + " switch needs a number: " + item);
        }
    }

    /** True when the start never reaches the point where the console is served. */
    public boolean neverFinishes() {
        return hang || trickleMillis > 0;
    }

    @Override
    public String toString() {
        return text.isEmpty() ? "normal" : text;
    }
}
