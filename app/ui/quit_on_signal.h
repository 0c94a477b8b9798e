#pragma once

// Makes SIGTERM and SIGINT end the event loop normally, so the program exits with status 0.
void quitApplicationOnTerminationSignals();
