// Keeps the library non-empty until its first front end lands.
