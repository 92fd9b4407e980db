// Entry class of the stand-in Java server, under the name the installation registers.
package org.jboss;

import vornat.standin.StandinServer;

public final class Main {
    private Main() {}

    /** Starts the server on threads of its own and returns; args may be null. */
    public static void main(String[] args) throws Exception {
        StandinServer.launch(args);
    }
}
