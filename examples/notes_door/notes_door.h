#pragma once
// NOTES: a small door on the kivo kit. It shows the node's NOTES display file, offers a hot-key
// menu written in the kit's mark-up, and takes a one-line note for the sysop into NOTES.TXT. The
// sysop may break in with Alt-C for a chat at any time.

// The door's whole run on the installed platform: the Linux host in main, the simulated one in
// the door's tests.
void notesDoor();
