// Writes each line of the server both to standard output and to the server log bin\serverlog.txt.
package vornat.standin;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;

/**
 * Lines end with CR LF, as on the Windows machine this server stands in for. The log is opened
 * for each line in append mode, so a log deleted or emptied by a reader is simply begun anew.
 * When standard output already is the server log, the lines go through standard output only:
 * two writers with separate positions in one file would overwrite each other.
 */
public final class ServerOutput {
    private static final DateTimeFormatter TIME = DateTimeFormatter.ofPattern("HH:mm:ss,SSS");

    private final PrintStream out;
    private final Path log;
    private final boolean logIsStandardOutput;

    public ServerOutput(PrintStream out, Path log) {
        this.out = out;
        this.log = log;
        this.logIsStandardOutput = isStandardOutput(log);
    }

    private static boolean isStandardOutput(Path log) {
        try {
            return Files.exists(log) && Files.isSameFile(log, Paths.get("/proc/self/fd/1"));
        } catch (IOException | SecurityException e) {
            return false;
        }
    }

    /** A line of the category on standard output and "[INFO,category] text" in the log. */
    public void info(String category, String text) {
        write(LocalTime.now().format(TIME) + " INFO  [" + category + "] " + text, "[INFO," + category + "] " + text);
    }

    /** The start banner: "[Server] ..." on standard output, "[INFO,STDOUT] ..." in the log. */
    public void banner(String text) {
        write(LocalTime.now().format(TIME) + " INFO  [Server] " + text, "[INFO,STDOUT] " + text);
    }

    private synchronized void write(String outputLine, String logLine) {
        out.print(outputLine + "\r\n");
        if (logIsStandardOutput)
            out.print(logLine + "\r\n");
        out.flush();
        if (!logIsStandardOutput)
            appendToLog(logLine + "\r\n");
    }

    private void appendToLog(String line) {
        try (FileOutputStream file = new FileOutputStream(log.toFile(), true)) {
            file.write(line.getBytes(StandardCharsets.ISO_8859_1));
        } catch (IOException e) {
            out.print("Cannot write the server log " + log + ": " + e.getMessage() + "\r\n");
            out.flush();
        }
    }
}
