// The start arguments as one line of the log, so that tests can tell null, empty and every element.
package vornat.standin;

public final class StartArguments {
    private StartArguments() {}

    /** "null" for a null array, otherwise ["a", "b"] with quotes and backslashes escaped. */
    public static String describe(String[] args) {
        if (args == null)
            return "null";
        StringBuilder text = new StringBuilder("[");
        for (int i = 0; i < args.length; i++) {
            if (i > 0)
                text.append(", ");
            text.append('"').append(args[i].replace("\\", "\\\\").replace("\"", "\\\"")).append('"');
        }
        return text.append(']').toString();
    }
}
