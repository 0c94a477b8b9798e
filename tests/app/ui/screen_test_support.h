#pragma once

// Helpers of the tests that drive the application's screens.

class IlmatieteenlaitosKartta;
class MyApp;

// The screen on top of the application's navigator, or null.
[[nodiscard]] IlmatieteenlaitosKartta* topScreen(const MyApp& app);

// Lets queued builds and redraws run.
void settle();
