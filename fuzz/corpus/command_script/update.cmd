@echo off
rem replace the program
del /q "c:\Program Files\Orvelant\x\*.*" > nul
ren "c:\Program Files\Orvelant\app" "app_old" 2>nul
copy /y "c:\users\me\new.exe" "c:\Program Files\Orvelant\app"
start "orvelant" "c:\Program Files\Orvelant\app" --flag
