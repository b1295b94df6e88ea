#pragma once
// Sessions without a Remote Access node: from another BBS's drop file, or a sysop's local try.

namespace kivo {

// Where the session comes from: the command line's --local or --dropfile, else a node's
// EXITINFO.BBS, else a drop file in the start directory (DOOR32.SYS, DOOR.SYS, CHAIN.TXT,
// DORINFO1.DEF, in that order), else the node as ever. Sets state.source and the drop file.
void chooseSessionSource();
// The caller and the node from the drop file or the command line, in place of the node files.
void startWithoutNode();
// The caller's minutes left and security level back into the drop file's own lines, as a new
// file that takes its name; a local session writes nothing.
void writeDropFileBack();

}  // namespace kivo
