// A class without the static main(String[]) that the server runs: only look-alikes.
package vornatprobe;

public final class NoMain {
    private NoMain() {}

    /** Not static: a runner must not take it for the entry. */
    public void main(String[] args) {}

    /** Static, but of another signature. */
    public static void main(String arg) {}
}
